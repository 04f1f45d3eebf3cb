/*
 * Handles UTF-16 text: conversion to and from UTF-8, bounded copying and appending,
 * case-insensitive comparison and printf-style formatting. The public formatters share formatInto,
 * which parses the format and sends each character to a Sink, backed by either a fixed buffer or a
 * growing string. The converters replace malformed input with U+FFFD instead of failing. Case
 * mapping goes one code unit at a time through fixed ranges, without regard to the locale, and the
 * comparisons build on wideToUpper.
 */
#include "platform/wide_string.h"

#include <cstdint>
#include <cstring>

namespace {

// Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not check for
// surrogates or values above U+10FFFF; utf16ToUtf8 has already replaced lone surrogates.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code points from U+10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
// splits into D83D and DE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// A growing output for the formatter that counts everything but keeps only what fits.
struct Sink {
    char16_t* dst;
    size_t capacity; // characters that may be stored, terminator excluded
    // Counts only characters stored in dst, so it is also the index where the terminator goes.
    size_t used = 0;
    bool cut = false;
    // When set, everything is appended here without a limit, and dst, capacity and used play no
    // part.
    std::u16string* grow = nullptr;

    void put(char16_t c) {
        if (grow != nullptr) {
            *grow += c;
        } else if (used < capacity) {
            dst[used++] = c;
        } else {
            cut = true;
        }
    }
    void repeat(char16_t c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
};

// Pads with spaces up to width. Text longer than width is written whole; shortening it by a
// precision is up to the caller.
void putPadded(Sink& sink, const char16_t* text, size_t len, int width, bool left) {
    int pad = width > static_cast<int>(len) ? width - static_cast<int>(len) : 0;
    if (!left) sink.repeat(u' ', pad);
    for (size_t i = 0; i < len; ++i) sink.put(text[i]);
    if (left) sink.repeat(u' ', pad);
}

// Reads each conversion in the order flags, width, precision, length, letter. The arguments are
// taken from args in that same order, so their types must match the format exactly.
void formatInto(Sink& sink, const char16_t* format, va_list args) {
    if (format == nullptr) return;
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            sink.put(*p);
            continue;
        }
        const char16_t* start = p;
        ++p;
        bool left = false, zero = false, plus = false, space = false, alt = false;
        for (;; ++p) {
            if (*p == u'-')
                left = true;
            else if (*p == u'0')
                zero = true;
            else if (*p == u'+')
                plus = true;
            else if (*p == u' ')
                space = true;
            else if (*p == u'#')
                alt = true;
            else
                break;
        }
        int width = 0;
        if (*p == u'*') {
            width = va_arg(args, int);
            // A negative width from an argument means left alignment, as in printf.
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
        }
        // -1 means that none was given, while a lone "." means 0. A negative value from an
        // argument stays negative and so counts as not given too.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
            }
        }
        int longs = 0;
        bool shortArg = false, sizeArg = false;
        for (;; ++p) {
            if (*p == u'l')
                ++longs;
            else if (*p == u'h')
                shortArg = true;
            else if (*p == u'z' || *p == u'I')
                sizeArg = true;
            else
                break;
        }
        char16_t conv = *p;
        // Caps the padding and the leading zeros that one conversion can produce.
        if (width > 4096) width = 4096;
        if (precision > 4096) precision = 4096;
        switch (conv) {
        case u'%':
            sink.put(u'%');
            break;
        case u'c': {
            // A char16_t passed through "..." is promoted to int and must be fetched as one.
            char16_t c = static_cast<char16_t>(va_arg(args, int));
            putPadded(sink, &c, 1, width, left);
            break;
        }
        case u's': {
            // The text here is UTF-16, while %S takes UTF-8. Its length is measured up to the
            // terminator before the precision cuts it, so it must be terminated even when a
            // precision is given.
            const char16_t* s = va_arg(args, const char16_t*);
            if (s == nullptr) s = u"(null)";
            size_t len = wideLength(s);
            if (precision >= 0 && static_cast<size_t>(precision) < len) len = precision;
            putPadded(sink, s, len, width, left);
            break;
        }
        case u'S': {
            const char* s = va_arg(args, const char*);
            // Converted first, so the precision and width count UTF-16 units and not bytes.
            std::u16string wide = utf8ToUtf16(s == nullptr ? "(null)" : s);
            size_t len = wide.size();
            if (precision >= 0 && static_cast<size_t>(precision) < len) len = precision;
            putPadded(sink, wide.data(), len, width, left);
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            bool isSigned = conv == u'd' || conv == u'i';
            uint64_t magnitude;
            bool negative = false;
            if (isSigned) {
                int64_t v;
                if (longs >= 2)
                    v = va_arg(args, long long);
                else if (longs == 1)
                    v = va_arg(args, long);
                else if (sizeArg)
                    v = static_cast<int64_t>(va_arg(args, ptrdiff_t));
                else
                    v = va_arg(args, int);
                // Short arguments arrive as int and are narrowed here: 70000 printed with %hd
                // gives 4464.
                if (shortArg) v = static_cast<short>(v);
                negative = v < 0;
                // Negating as unsigned also works for the lowest int64_t, whose positive value
                // does not fit the signed type.
                magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            } else {
                uint64_t v;
                if (longs >= 2)
                    v = va_arg(args, unsigned long long);
                else if (longs == 1)
                    v = va_arg(args, unsigned long);
                else if (sizeArg)
                    v = va_arg(args, size_t);
                else
                    v = va_arg(args, unsigned int);
                if (shortArg) v = static_cast<unsigned short>(v);
                magnitude = v;
            }
            unsigned base = (conv == u'x' || conv == u'X') ? 16 : (conv == u'o' ? 8 : 10);
            const char* digitsOf = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            // Filled from the lowest digit up and printed backwards. The longest case, 64 bits in
            // octal, takes 22 digits.
            char16_t digits[32];
            int n = 0;
            // Zero with an explicit precision of 0 prints no digit at all.
            if (magnitude == 0 && precision != 0) digits[n++] = u'0';
            while (magnitude != 0) {
                digits[n++] = static_cast<char16_t>(digitsOf[magnitude % base]);
                magnitude /= base;
            }
            char16_t prefix[3];
            int prefixLen = 0;
            if (negative)
                prefix[prefixLen++] = u'-';
            else if (isSigned && plus)
                prefix[prefixLen++] = u'+';
            else if (isSigned && space)
                prefix[prefixLen++] = u' ';
            // A zero gets no 0x, and # changes nothing for octal or decimal.
            if (alt && base == 16 && n > 0 && !(n == 1 && digits[0] == u'0')) {
                prefix[prefixLen++] = u'0';
                prefix[prefixLen++] = conv == u'X' ? u'X' : u'x';
            }
            int zeros = precision > n ? precision - n : 0;
            int body = prefixLen + zeros + n;
            int pad = width > body ? width - body : 0;
            // Zero padding turns the spaces into zeros after the sign: %+06d with 42 has a body of
            // 3 and a pad of 3 and gives "+00042". Left alignment or a precision switches this
            // off.
            if (zero && !left && precision < 0) {
                zeros += pad;
                pad = 0;
            }
            if (!left) sink.repeat(u' ', pad);
            for (int i = 0; i < prefixLen; ++i) sink.put(prefix[i]);
            sink.repeat(u'0', zeros);
            while (n > 0) sink.put(digits[--n]);
            if (left) sink.repeat(u' ', pad);
            break;
        }
        case 0:
            // A lone percent sign at the end is printed as it stands.
            for (const char16_t* q = start; q < p; ++q) sink.put(*q);
            // p is on the terminator, so going on with the loop would step past the end of the
            // format.
            return;
        default:
            // Unknown conversions are printed as they stand, consuming no argument.
            for (const char16_t* q = start; q <= p; ++q) sink.put(*q);
            break;
        }
    }
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp;
        size_t extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The sequence is cut off by the end of the text. As with the other errors only its first
        // byte is replaced, and decoding resumes at the next one.
        if (i + extra >= text.size()) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of extra bytes. It
        // rejects overlong forms: C0 80 decodes to 0, below 0x80, and gives two U+FFFD, one for
        // each byte.
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        appendUtf16(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins the pair again: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* text) {
    if (text == nullptr) return std::string();
    return utf16ToUtf8(std::u16string_view(text, wideLength(text)));
}

size_t wideLength(const char16_t* text) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Copies all or nothing: text that does not fit with its terminator leaves dst empty, not
// shortened.
bool wideCopy(char16_t* dst, size_t capacity, std::u16string_view src) {
    if (dst == nullptr || capacity == 0) return false;
    if (src.size() + 1 > capacity) {
        dst[0] = 0;
        return false;
    }
    // memmove, so that src may be a part of dst itself.
    std::memmove(dst, src.data(), src.size() * sizeof(char16_t));
    dst[src.size()] = 0;
    return true;
}

// Unlike wideCopy, a failure leaves dst as it was. With room for 6, "abc" takes "de" (3 + 2 + 1)
// but not "def".
bool wideAppend(char16_t* dst, size_t capacity, std::u16string_view src) {
    if (dst == nullptr || capacity == 0) return false;
    size_t have = 0;
    while (have < capacity && dst[have] != 0) ++have;
    // have equals capacity when dst holds no terminator within its room; there is then no end to
    // append to.
    if (have == capacity || have + src.size() + 1 > capacity) return false;
    std::memmove(dst + have, src.data(), src.size() * sizeof(char16_t));
    dst[have + src.size()] = 0;
    return true;
}

char16_t wideToUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c < 0x80) return c;
    // 0xF7 is the division sign, which sits among the letters but has no capital.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Latin Extended-A pairs: even upper, odd lower, except the shifted runs.
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // In these runs capitals are odd: 0x13A goes to 0x139, while outside them 0x101 goes to
        // 0x100.
        if (shifted) return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    }
    // 0x3C2, the final sigma, is left alone because 32 below it there is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

char16_t wideToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    // Must come before the range below, which would take this even value for the capital of 0x179.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (shifted) return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

// Comparing the lengths first is sound because the case mapping replaces each unit by exactly one.
bool wideEqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (wideToUpper(a[i]) != wideToUpper(b[i])) return false;
    }
    return true;
}

// Orders by the numeric value of the uppercased units, not by any language's alphabet. When one
// text begins the other, the shorter comes first: "abc" against "ABCD" gives -1.
int wideCompareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = wideToUpper(a[i]), cb = wideToUpper(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int wideCompareNoCase(const char16_t* a, const char16_t* b) {
    return wideCompareNoCase(std::u16string_view(a ? a : u"", wideLength(a)),
                             std::u16string_view(b ? b : u"", wideLength(b)));
}

std::u16string wideUpper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = wideToUpper(c);
    return out;
}

int formatWideV(char16_t* dst, size_t capacity, const char16_t* format, va_list args) {
    if (dst == nullptr || capacity == 0) return -1;
    // One place is held back for the terminator, so dst is terminated even when the text is cut.
    Sink sink{dst, capacity - 1};
    formatInto(sink, format, args);
    dst[sink.used] = 0;
    // -1 tells that the text was cut, but dst still holds the part that fitted.
    return sink.cut ? -1 : static_cast<int>(sink.used);
}

int formatWide(char16_t* dst, size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatWideV(dst, capacity, format, args);
    va_end(args);
    return n;
}

std::u16string formatWideString(const char16_t* format, ...) {
    std::u16string out;
    // No buffer is needed, as grow takes every character; the result is never cut.
    Sink sink{nullptr, 0};
    sink.grow = &out;
    va_list args;
    va_start(args, format);
    formatInto(sink, format, args);
    va_end(args);
    return out;
}
