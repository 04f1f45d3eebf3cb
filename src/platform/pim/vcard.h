// Contact cards in the vCard text format, versions 3.0 and 4.0: reading a card with its
// folded lines (CRLF or LF), its names and its inline picture, and writing it back with a new
// picture while every other line stays exactly as it was.
//
// Reading is bounded: a file larger than maxVCardBytes or with more than maxVCardProperties
// lines is refused, and so is anything that is not one card with BEGIN, VERSION and END.
// No exception leaves these functions (a lack of memory is a failure like any other).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t maxVCardBytes = 4u << 20;
constexpr size_t maxVCardProperties = 5000;
// The largest picture a card takes; its base64 text is a third larger.
constexpr size_t maxVCardPhotoBytes = 2u << 20;

enum class VCardError {
    None,
    TooLarge,           // more than maxVCardBytes or maxVCardProperties
    NoCard,             // no BEGIN:VCARD line
    Unterminated,       // no END:VCARD after it
    Nested,             // a second BEGIN:VCARD inside the card
    UnsupportedVersion, // VERSION missing or not 3.0 or 4.0
    OutOfMemory,
};

// One content line, unfolded; raw keeps its physical lines and line breaks as in the file.
struct VCardProperty {
    std::string raw;
    std::string name;   // upper case, without a group prefix ("ITEM1.TEL" is "TEL")
    std::string params; // the text between the name and the colon, from its first ';'
    std::string value;  // after the first colon outside double quotes
};

struct VCard {
    std::string head;                      // bytes before the BEGIN:VCARD line
    std::vector<VCardProperty> properties; // BEGIN:VCARD to END:VCARD, in file order
    std::string tail;                      // bytes after the END:VCARD line
    int version = 0;                       // 3 or 4
    std::string lineBreak;                 // the BEGIN line's: "\r\n" or "\n"
};

bool parseVCard(std::string_view text, VCard& card, VCardError* error = nullptr);
// The card as text: unchanged properties byte for byte as they were read.
bool vcardText(const VCard& card, std::string& text);

// The name to show: FN, else the parts of N (given, additional, family), else empty. Escapes
// are resolved and line breaks become spaces.
std::u16string vcardDisplayName(const VCard& card);

enum class VCardPhoto {
    None,   // no PHOTO, or one that is a link rather than inline data
    Inline, // *bytes holds the decoded picture
    Broken, // inline data that is not valid base64, or larger than maxVCardPhotoBytes
};
VCardPhoto vcardPhoto(const VCard& card, std::string* bytes);

// The picture's kind by its first bytes: "JPEG", "PNG", "GIF" or "BMP"; null for others.
const char* vcardPhotoType(std::string_view bytes);
// Replaces every PHOTO of the card by one inline picture (in the place of the first, else
// before END:VCARD) in the form of the card's version, folded at 75 bytes with the card's
// line break; empty bytes remove the picture. False for a kind vcardPhotoType does not know
// or a picture larger than maxVCardPhotoBytes; the card is then unchanged.
bool setVCardPhoto(VCard& card, std::string_view bytes);

// Checked base64 (RFC 4648 alphabet; white space is skipped, padding optional at the end):
// false for any other character, data after padding or a length no encoder makes.
bool decodeBase64(std::string_view text, std::string& bytes);
