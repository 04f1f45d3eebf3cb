/*
 * Writes a time of day as text by a picture string. GetTimeFormatW checks its arguments, fills in
 * the current local time or the default picture where the caller passed null, and has expand build
 * the whole result in a string of its own. Only then is the length compared with the caller's
 * buffer, so a failed call leaves that buffer untouched.
 */
#include "platform/time_format.h"

#include <string>

#include "platform/error.h"
#include "platform/time.h"

namespace {

// 7 gives "7", or "07" with twoDigits; 12 gives "12" either way.
void appendNumber(std::u16string& out, unsigned value, bool twoDigits) {
    if (twoDigits || value >= 10) out.push_back(static_cast<char16_t>(u'0' + value / 10 % 10));
    out.push_back(static_cast<char16_t>(u'0' + value % 10));
}

// The default picture with the parts the flags drop taken out.
std::u16string defaultPicture(DWORD flags) {
    std::u16string picture = u"h";
    if ((flags & TIME_NOMINUTESORSECONDS) == 0) {
        picture += u":mm";
        if ((flags & TIME_NOSECONDS) == 0) picture += u":ss";
    }
    // The hour stays "h" even when 24 hours are forced; expand then fills it from the 24-hour
    // value.
    if ((flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) == 0) picture += u" tt";
    return picture;
}

bool expand(const std::u16string& picture, const SYSTEMTIME& time, DWORD flags,
            std::u16string& out) {
    const unsigned hour24 = time.wHour;
    // Midnight and noon both show as 12; 13 shows as 1.
    const unsigned hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    const bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
    size_t i = 0;
    while (i < picture.size()) {
        char16_t c = picture[i];
        if (c == u'\'') {
            size_t j = i + 1;
            for (;;) {
                // The text ended inside quotes. out may already hold part of the result, so the
                // caller must discard it.
                if (j >= picture.size()) return false;
                if (picture[j] == u'\'') {
                    if (j + 1 < picture.size() && picture[j + 1] == u'\'') {
                        out.push_back(u'\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                out.push_back(picture[j++]);
            }
            i = j + 1;
            continue;
        }
        // A run of the same letter is one field, and more than two count as two: "hhh" prints like
        // "hh".
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        bool two = run >= 2;
        switch (c) {
        case u'h':
            appendNumber(out, force24 ? hour24 : hour12, two);
            break;
        case u'H':
            appendNumber(out, hour24, two);
            break;
        case u'm':
            appendNumber(out, time.wMinute, two);
            break;
        case u's':
            appendNumber(out, time.wSecond, two);
            break;
        case u't':
            if (!force24) {
                out.push_back(hour24 < 12 ? u'A' : u'P');
                if (two) out.push_back(u'M');
            }
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return true;
}

size_t length(LPCWSTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

} // namespace

int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int chars) {
    if (chars < 0 || (chars > 0 && out == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME now;
    if (time == nullptr) {
        GetLocalTime(&now);
        time = &now;
    }
    if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string picture =
        format != nullptr ? std::u16string(format, length(format)) : defaultPicture(flags);
    std::u16string result;
    // With a picture from the caller the dropping flags have no effect; only the 24-hour flag is
    // passed on, which also silences t and tt.
    if (!expand(picture, *time, format != nullptr ? flags & TIME_FORCE24HOURFORMAT : flags,
                result)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Counts the terminator: "1:05:09 PM" has 10 characters and needs 11.
    const int needed = static_cast<int>(result.size() + 1);
    if (chars == 0) return needed;
    if (chars < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    result.copy(out, result.size());
    // copy writes no terminator of its own.
    out[result.size()] = 0;
    return needed;
}
