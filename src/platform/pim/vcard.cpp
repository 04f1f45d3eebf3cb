/*
 * Turns one contact card into a list of properties and back, and reads or replaces its name and
 * picture. parseVCard fills a VCard through parseCard, which joins folded lines and lets
 * splitProperty cut each one into name, parameters and value, while raw keeps the original bytes.
 * The name and picture readers use the cut fields; vcardText uses only raw, so setVCardPhoto has
 * to build both sides of its new property alike. The caller's card, text or picture bytes are
 * replaced only once the whole result is ready, so a failure leaves them as they were.
 */
#include "platform/pim/vcard.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/wide_string.h"

namespace {

constexpr size_t foldWidth = 75; // bytes of a physical line, line break not counted

// Works on ASCII letters alone, whatever the locale, so the bytes of a UTF-8 character pass
// unchanged.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the same storage as s and must not outlive it. Line breaks are not
// trimmed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One physical line from pos: raw with its line break, content without it.
bool physicalLine(std::string_view text, size_t pos, std::string_view& raw,
                  std::string_view& content) {
    if (pos >= text.size()) return false;
    const size_t newline = text.find('\n', pos);
    // A last line without a newline runs to the end of the text. raw therefore holds at least one
    // byte, and a caller that adds raw.size() to its position always moves on.
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    raw = text.substr(pos, end - pos);
    content = raw;
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    return true;
}

// A line of nothing but blanks is a continuation too; an empty line is not, and becomes a property
// without a name.
bool isContinuation(std::string_view content) {
    return !content.empty() && (content[0] == ' ' || content[0] == '\t');
}

// Splits an unfolded line into name, parameters and value. A line without a colon keeps an
// empty name: it is carried along as it was.
void splitProperty(std::string_view line, VCardProperty& p) {
    // A colon inside double quotes belongs to a parameter: TEL;X="a:b":123 gives the name TEL, the
    // parameters ;X="a:b" and the value 123.
    bool quoted = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return;
    std::string_view head = line.substr(0, colon);
    const size_t semicolon = head.find(';');
    // Without a semicolon the count is npos, and substr takes the whole head. The dot is then
    // looked for in the name only, so dots in parameters do not matter.
    std::string_view name = head.substr(0, semicolon);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    p.name.assign(name);
    // Stored in upper case so that the other functions can compare names with a plain ==.
    for (char& c : p.name) c = upperAscii(c);
    if (semicolon != std::string_view::npos) p.params.assign(head.substr(semicolon));
    p.value.assign(line.substr(colon + 1));
}

// The first loop collects the bytes before BEGIN:VCARD, the second the properties up to END:VCARD.
// On failure card is left half filled, which is why parseVCard passes a local one.
bool parseCard(std::string_view text, VCard& card, VCardError& error) {
    size_t pos = 0;
    std::string_view raw, content;
    bool begun = false;
    while (physicalLine(text, pos, raw, content)) {
        // Only this comparison drops the BOM. The break below leaves pos on the same line, so the
        // second loop reads that line again as the first property, with the BOM still in raw for
        // writing back.
        if (pos == 0 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3); // a BOM
        if (equalsNoCase(trim(content), "BEGIN:VCARD")) {
            begun = true;
            card.lineBreak =
                raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n" ? "\r\n" : "\n";
            break;
        }
        card.head.append(raw);
        pos += raw.size();
    }
    if (!begun) {
        error = VCardError::NoCard;
        return false;
    }
    std::string line;
    while (physicalLine(text, pos, raw, content)) {
        VCardProperty p;
        p.raw.assign(raw);
        line.assign(content);
        pos += raw.size();
        // Looks one line ahead and overwrites raw and content, so both were copied above. pos
        // moves only past a continuation; any other line is read again by the outer loop.
        while (physicalLine(text, pos, raw, content) && isContinuation(content)) {
            p.raw.append(raw);
            // Just one blank marks the fold and goes; further blanks belong to the text. "NOTE:ab"
            // followed by "  cd" becomes "NOTE:ab cd".
            line.append(content.substr(1));
            pos += raw.size();
        }
        splitProperty(line, p);
        // Counts unfolded lines, empty ones included. Exactly maxVCardProperties are accepted; one
        // more is refused even if it is the END line.
        if (card.properties.size() >= maxVCardProperties) {
            error = VCardError::TooLarge;
            return false;
        }
        const bool first = card.properties.empty();
        // value is a view into p.value, so all tests on it have to come before p is moved into the
        // card.
        const std::string_view value = trim(p.value);
        const bool begin = p.name == "BEGIN" && equalsNoCase(value, "VCARD");
        const bool end = p.name == "END" && equalsNoCase(value, "VCARD");
        // The first VERSION line decides. An unknown one such as 2.1 is stored as -1 rather than
        // 0, so a later VERSION line cannot replace it.
        if (p.name == "VERSION" && card.version == 0) {
            card.version = value == "3.0" ? 3 : value == "4.0" ? 4 : -1;
        }
        card.properties.push_back(std::move(p));
        // The first property is the opening BEGIN line itself, so only a later one is nested.
        if (begin && !first) {
            error = VCardError::Nested;
            return false;
        }
        if (end) {
            // pos is already past the END line, so everything after it, a second card too, is kept
            // unread. The version is judged only here: a card that lacks its END reports
            // Unterminated, whatever its version.
            card.tail.assign(text.substr(pos));
            if (card.version != 3 && card.version != 4) {
                error = VCardError::UnsupportedVersion;
                return false;
            }
            return true;
        }
    }
    error = VCardError::Unterminated;
    return false;
}

// Text of a name part: escapes resolved, line breaks and control characters as spaces.
std::string unescapeText(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // An escaped character stands for itself, except that n and N mean a line break: "a\,b"
        // gives "a,b" and "a\nb" gives "a b". A backslash at the very end has nothing to escape
        // and stays.
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            if (c == 'n' || c == 'N') c = ' ';
        }
        // Without the cast, UTF-8 bytes from 0x80 up would compare as negative where char is
        // signed and turn into spaces.
        out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    return out;
}

// The parts of a structured value split at the separators that are not escaped.
std::vector<std::string_view> splitUnescaped(std::string_view value, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // Steps over the escaped character but leaves the escape in the part: "a\;b;c" gives
        // "a\;b" and "c". Unescaping has to come after splitting, or an escaped separator would
        // split as well.
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is added even when empty, so the result has at least one part, also for an
    // empty value.
    parts.push_back(value.substr(std::min(start, value.size())));
    return parts;
}

// Words that are blank after trimming are skipped, so a missing name part leaves no double space.
std::string joinWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        std::string_view t = trim(w);
        if (t.empty()) continue;
        if (!out.empty()) out.push_back(' ');
        out.append(t);
    }
    return out;
}

// "Family;Given;A,B;Dr." gives "Given A B Family": each part may be a comma list, and the parts
// after the third are not shown.
std::string nameFromN(std::string_view value) {
    std::vector<std::string_view> parts = splitUnescaped(value, ';');
    std::vector<std::string> words;
    for (size_t index : {1u, 2u, 0u}) { // given, additional, family
        if (index >= parts.size()) continue;
        for (std::string_view item : splitUnescaped(parts[index], ','))
            words.push_back(unescapeText(item));
    }
    return joinWords(words);
}

// params starts with its semicolon, so the first piece is empty and matches nothing.
bool inlineByParameters(std::string_view params) {
    for (std::string_view p : splitUnescaped(params, ';')) {
        p = trim(p);
        if (equalsNoCase(p, "ENCODING=b") || equalsNoCase(p, "ENCODING=BASE64") ||
            equalsNoCase(p, "BASE64"))
            return true;
    }
    return false;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string encodeBase64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes makes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to uint8_t keep a byte from 0x80 up from being sign-extended over its
        // neighbours. v has 24 bits, so v >> 18 needs no mask.
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                           static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const size_t left = bytes.size() - i;
    // One byte left gives two characters and "==", two give three and "=". For "M", 0x4D0000
    // yields 19 and 16, so "TQ==".
    if (left != 0) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (left == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(left == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Counts bytes, which fits the pure ASCII line its caller builds. A line of 160 bytes is cut into
// 75, 74 and 11, the last two behind a space, and each piece gets the line break.
std::string foldedProperty(std::string_view line, const std::string& lineBreak) {
    std::string raw;
    raw.reserve(line.size() + line.size() / (foldWidth - 1) * (lineBreak.size() + 1) + 8);
    size_t at = 0;
    size_t width = foldWidth;
    while (at < line.size()) {
        const size_t n = std::min(width, line.size() - at);
        if (at != 0) raw.push_back(' ');
        raw.append(line.substr(at, n));
        raw.append(lineBreak);
        at += n;
        width = foldWidth - 1; // the leading space counts
    }
    return raw;
}

} // namespace

bool parseVCard(std::string_view text, VCard& card, VCardError* error) {
    VCardError why = VCardError::None;
    bool ok = false;
    if (text.size() > maxVCardBytes) {
        why = VCardError::TooLarge;
    } else {
        try {
            VCard read;
            ok = parseCard(text, read, why);
            if (ok) card = std::move(read);
        } catch (const std::exception&) {
            // Whatever std::exception arrives here, the caller is told OutOfMemory.
            why = VCardError::OutOfMemory;
            ok = false;
        }
    }
    if (error != nullptr) *error = ok ? VCardError::None : why;
    return ok;
}

bool vcardText(const VCard& card, std::string& text) {
    try {
        // parseCard puts every byte of the text into head, one raw or tail, in order, so a card
        // that was not changed comes back identical.
        std::string out = card.head;
        for (const VCardProperty& p : card.properties) out.append(p.raw);
        out.append(card.tail);
        text = std::move(out);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::u16string vcardDisplayName(const VCard& card) {
    try {
        std::string name;
        for (const VCardProperty& p : card.properties) {
            if (p.name == "FN") {
                // joinWords serves here to trim a single text. A blank FN does not count: the
                // search goes on, and N is tried only when no FN gave a name.
                name = joinWords({unescapeText(p.value)});
                if (!name.empty()) break;
            }
        }
        if (name.empty()) {
            for (const VCardProperty& p : card.properties) {
                if (p.name == "N") {
                    name = nameFromN(p.value);
                    if (!name.empty()) break;
                }
            }
        }
        return utf8ToUtf16(name);
    } catch (const std::exception&) {
        return std::u16string();
    }
}

// The first PHOTO decides alone: if it is a link the answer is None, even with an inline one after
// it. bytes may be null when only the state is wanted, and is written only for Inline.
VCardPhoto vcardPhoto(const VCard& card, std::string* bytes) {
    try {
        for (const VCardProperty& p : card.properties) {
            if (p.name != "PHOTO") continue;
            std::string_view data;
            std::string_view value = trim(p.value);
            if (startsNoCase(value, "data:")) {
                const size_t comma = value.find(',');
                if (comma == std::string_view::npos) return VCardPhoto::Broken;
                // The 5 skips "data:". In "data:image/png;base64,AAAA" the header is
                // "image/png;base64" and the data "AAAA". The test n < 7 comes first because n - 7
                // would wrap around on a shorter header.
                std::string_view header = value.substr(5, comma - 5);
                const size_t n = header.size();
                if (n < 7 || !equalsNoCase(header.substr(n - 7), ";base64"))
                    return VCardPhoto::Broken;
                data = value.substr(comma + 1);
            } else if (inlineByParameters(p.params)) {
                data = value;
            } else {
                return VCardPhoto::None;
            }
            std::string decoded;
            // The estimate from the text length, white space included, comes first and spares
            // decoding an oversized text. The 3 allows for rounding: 2097152 bytes encode to
            // 2796204 characters, which count as 2097153 here. The exact size is tested after
            // decoding.
            if (data.size() / 4 * 3 > maxVCardPhotoBytes + 3 || !decodeBase64(data, decoded) ||
                decoded.size() > maxVCardPhotoBytes) {
                return VCardPhoto::Broken;
            }
            if (bytes != nullptr) *bytes = std::move(decoded);
            return VCardPhoto::Inline;
        }
        return VCardPhoto::None;
    } catch (const std::exception&) {
        return VCardPhoto::Broken;
    }
}

// Looks at the leading signature only. setVCardPhoto writes the answer into the card as its type
// and lowers it letter by letter, so a name added here must consist of capital letters.
const char* vcardPhotoType(std::string_view b) {
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return "JPEG";
    if (b.size() >= 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n") return "PNG";
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return "GIF";
    if (b.size() >= 2 && b.substr(0, 2) == "BM") return "BMP";
    return nullptr;
}

bool setVCardPhoto(VCard& card, std::string_view bytes) {
    const char* type = nullptr;
    // From here on a null type means that the picture is to be removed, because an unknown kind
    // has already been refused.
    if (!bytes.empty()) {
        type = vcardPhotoType(bytes);
        if (type == nullptr || bytes.size() > maxVCardPhotoBytes) return false;
    }
    try {
        std::vector<VCardProperty> properties;
        properties.reserve(card.properties.size() + 1);
        VCardProperty photo;
        if (type != nullptr) {
            std::string kind(type);
            std::string line;
            // Both branches set the fields to what parsing the new line would give, so vcardPhoto
            // can read the picture at once.
            if (card.version == 4) {
                for (char& c : kind) c = static_cast<char>(c - 'A' + 'a');
                photo.value = "data:image/" + kind + ";base64," + encodeBase64(bytes);
                line = "PHOTO:" + photo.value;
            } else {
                photo.params = ";ENCODING=b;TYPE=" + kind;
                photo.value = encodeBase64(bytes);
                line = "PHOTO" + photo.params + ":" + photo.value;
            }
            photo.name = "PHOTO";
            photo.raw = foldedProperty(line, card.lineBreak);
        }
        // A removal counts as placed from the start, so the loop drops the old pictures and
        // inserts nothing.
        bool placed = type == nullptr;
        for (size_t i = 0; i < card.properties.size(); ++i) {
            const VCardProperty& p = card.properties[i];
            const bool last = i + 1 == card.properties.size(); // END:VCARD
            if ((p.name == "PHOTO" || last) && !placed) {
                properties.push_back(std::move(photo));
                placed = true;
            }
            // Every old PHOTO is left out, links as well; other properties are copied with their
            // raw text.
            if (p.name != "PHOTO") properties.push_back(p);
        }
        card.properties = std::move(properties);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool decodeBase64(std::string_view text, std::string& bytes) try {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t accumulator = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64Value(c);
        if (v < 0 || padding != 0) return false;
        // Old bits are never cleared: they move out at the top, and only the lowest bits count, at
        // most 12. For "TQ", 19 and 16 make 1232; shifted right by 4 that is 77, "M". The 4 bits
        // left over are ignored.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    // A single symbol in the last group has 6 bits, too few for a byte.
    if (symbols % 4 == 1) return false;
    // Padding may be missing, but if present it must fill the last group: "TQ" and "TQ==" pass,
    // "TQ=" does not.
    if (padding != 0 && (padding > 2 || (symbols + padding) % 4 != 0)) return false;
    bytes = std::move(out);
    return true;
} catch (const std::exception&) {
    return false;
}
