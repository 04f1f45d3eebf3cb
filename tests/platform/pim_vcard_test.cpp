// Reading odd contact cards, and writing a new picture into a card with every other line kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pim/vcard.h"
#include "platform/wide_string.h"

namespace {

// 306 bytes, from the JPEG start marker to the end marker FF D9. They make 408 base64 characters,
// so a card that holds them has to fold the property over several lines.
const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, '\x5A') + "\xFF\xD9";

// The card's physical lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line break stays with its line, and a last line without one runs to the end, so the
        // pieces joined give the text again.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The text with the lines of every PHOTO property (and their continuations) left out.
std::string withoutPhoto(const std::string& text) {
    std::string out;
    bool inPhoto = false;
    for (const std::string& line : linesOf(text)) {
        // A line that starts with a space or tab continues the property above it, so it keeps that
        // property's state.
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        // Searching back from position 0 can match at the start of the line alone. Capitals are
        // expected, which holds for the cards used here.
        if (!continuation) inPhoto = line.rfind("PHOTO", 0) == 0;
        if (!inPhoto) out += line;
    }
    return out;
}

} // namespace

TEST(PimVcard, OddCardsReadAsTheyShould) {
    // Over a million characters in one line, but still less than the largest card allowed, so it
    // must be read.
    const std::string longNote = "NOTE:" + std::string(1u << 20, 'n') + "\r\n";
    // Unfolding removes the line break and one space or tab after it: "Bertil ", "Ohlsson-" and
    // "Lind" join as "Bertil Ohlsson-Lind". An escaped line break becomes a space in the display
    // name. From N the name is built as given, additional and family name, and the prefix "Dr." is
    // left out.
    struct Case {
        const char* name;
        std::string text;
        VCardError error;
        std::u16string displayName;
    } cases[] = {
        {"plain 3.0", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nEND:VCARD\r\n",
         VCardError::None, u"Anna Berg"},
        {"folded name, LF only, tab continuation",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Bertil \n Ohlsson-\n\tLind\nEND:VCARD\n", VCardError::None,
         u"Bertil Ohlsson-Lind"},
        {"escapes and UTF-8",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC3\x85sa\\, \\;Dr\\\\\\nJr\r\nEND:VCARD\r\n",
         VCardError::None, u"\u00C5sa, ;Dr\\ Jr"},
        {"no FN: the parts of N",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;Maria;Dr.;\r\nEND:VCARD\r\n", VCardError::None,
         u"Anna Maria Berg"},
        {"neither FN nor N", "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL:123\r\nEND:VCARD\r\n",
         VCardError::None, u""},
        {"grouped and lower-case names, a BOM, text around the card",
         "\xEF\xBB\xBF"
         "begin:vcard\r\nversion:3.0\r\nitem1.fn:Cilla\r\nend:vcard\r\nrest\r\n",
         VCardError::None, u"Cilla"},
        {"a very long line",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long\r\n" + longNote + "END:VCARD\r\n", VCardError::None,
         u"Long"},
        {"more than the largest card",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:" + std::string(maxVCardBytes, 'n') +
             "\r\nEND:VCARD\r\n",
         VCardError::TooLarge, u""},
        {"too many lines",
         [] {
             std::string t = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
             // Together with VERSION this makes maxVCardProperties + 1 lines between BEGIN and
             // END, one more than allowed, while the text stays short.
             for (size_t i = 0; i < maxVCardProperties; ++i) t += "X-A:1\r\n";
             return t + "END:VCARD\r\n";
         }(),
         VCardError::TooLarge, u""},
        {"no card", "FN:Nobody\r\n", VCardError::NoCard, u""},
        {"cut off", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half", VCardError::Unterminated, u""},
        {"a card inside a card",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nBEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n",
         VCardError::Nested, u""},
        {"version 2.1", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Old\r\nEND:VCARD\r\n",
         VCardError::UnsupportedVersion, u""},
        {"no version", "BEGIN:VCARD\r\nFN:Old\r\nEND:VCARD\r\n", VCardError::UnsupportedVersion,
         u""},
        {"empty", "", VCardError::NoCard, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VCard card;
        // No case expects this value, so success too must set the error, to None.
        VCardError error = VCardError::OutOfMemory;
        const bool ok = parseVCard(c.text, card, &error);
        EXPECT_EQ(ok, c.error == VCardError::None);
        EXPECT_EQ(static_cast<int>(error), static_cast<int>(c.error));
        if (!ok) continue;
        EXPECT_EQ(utf16ToUtf8(vcardDisplayName(card)), utf16ToUtf8(c.displayName));
        std::string text;
        // The card keeps its source lines, so folds, line breaks, the BOM and the text after
        // END:VCARD must all come back.
        ASSERT_TRUE(vcardText(card, text));
        EXPECT_EQ(text, c.text); // read and written back unchanged, byte for byte
    }
}

TEST(PimVcard, InlinePicturesOfBothVersionsAndBrokenOnes) {
    // Eight characters of six bits each make 48 bits, which are the six bytes.
    const std::string b64 = "/9j/4AAQ"; // FF D8 FF E0 00 10
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    const std::string decoded("\xFF\xD8\xFF\xE0\x00\x10", 6);
    // None means that the card holds no picture bytes, as with a link; Broken means that it has
    // some but they cannot be decoded. In "/9j/4" the fifth character stands alone with six bits,
    // too few for a byte.
    struct Case {
        const char* name;
        std::string photoLine;
        VCardPhoto outcome;
    } cases[] = {
        {"3.0 inline", "PHOTO;ENCODING=b;TYPE=JPEG:" + b64, VCardPhoto::Inline},
        {"3.0 folded", "PHOTO;ENCODING=B;TYPE=JPEG:/9j/\r\n 4AAQ", VCardPhoto::Inline},
        {"4.0 data URI", "PHOTO:data:image/jpeg;base64," + b64, VCardPhoto::Inline},
        {"a link", "PHOTO;VALUE=uri:http://example.invalid/a.jpg", VCardPhoto::None},
        {"a character outside base64", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4A*Q", VCardPhoto::Broken},
        {"data after padding", "PHOTO;ENCODING=b;TYPE=JPEG:/9j=4AAQ", VCardPhoto::Broken},
        {"a length no encoder makes", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4", VCardPhoto::Broken},
        {"a data URI without base64", "PHOTO:data:image/jpeg,abc", VCardPhoto::Broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VCard card;
        // The card says version 3.0 in every case, so the data URI must be recognised by its value
        // and not by the version.
        ASSERT_TRUE(parseVCard(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\n" + c.photoLine + "\r\nEND:VCARD\r\n", card));
        std::string bytes;
        EXPECT_EQ(static_cast<int>(vcardPhoto(card, &bytes)), static_cast<int>(c.outcome));
        if (c.outcome == VCardPhoto::Inline) {
            EXPECT_EQ(bytes, decoded);
        }
    }
}

TEST(PimVcard, NewPictureReplacesTheOldOnesAndLeavesEveryOtherLine) {
    // The first card has two PHOTO properties, one folded and one undecodable, and both must give
    // way to the single new one. The second has none, so the property is added in the 4.0 form and
    // with the card's own LF line breaks.
    struct Case {
        const char* name;
        std::string text;
        std::string firstPhotoLine; // how the new picture's property starts
        const char* lineBreak;
    } cases[] = {
        {"3.0 with two pictures, one broken",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/\r\n "
         "4AAQ\r\nTEL;TYPE=CELL:+46 70\r\nPHOTO;ENCODING=b;TYPE=PNG:@@@\r\nX-CUSTOM;A=\"x:y\":z\r\n"
         "END:VCARD\r\n",
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4", "\r\n"},
        {"4.0 without a picture, LF only",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Bo\nNOTE:kept\\, as it was\nEND:VCARD\n",
         "PHOTO:data:image/jpeg;base64,/9j/4", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VCard card;
        ASSERT_TRUE(parseVCard(c.text, card));
        ASSERT_TRUE(setVCardPhoto(card, jpeg));
        std::string text;
        ASSERT_TRUE(vcardText(card, text));
        // With the PHOTO lines taken out of both, the texts must match byte for byte, which also
        // keeps the order of the other properties.
        EXPECT_EQ(withoutPhoto(text), withoutPhoto(c.text));
        // The line break in front makes sure that the property starts a line. FF D8 FF encodes as
        // "/9j/", and the upper six bits of E0 are 56, the character 4.
        EXPECT_NE(text.find(c.lineBreak + c.firstPhotoLine), std::string::npos);
        for (const std::string& line : linesOf(text)) {
            const std::string content =
                line.substr(0, line.size() - std::string(c.lineBreak).size());
            // vCard lines are to be at most 75 bytes long, not counting the line break. The 408
            // characters of the picture meet this only when folded.
            EXPECT_LE(content.size(), 75u) << content;
            EXPECT_EQ(line.substr(line.size() - std::string(c.lineBreak).size()), c.lineBreak);
        }
        VCard again;
        // Parsing the result again shows that the folds made on writing can be undone without
        // losing a character.
        ASSERT_TRUE(parseVCard(text, again));
        std::string bytes;
        ASSERT_EQ(vcardPhoto(again, &bytes), VCardPhoto::Inline);
        EXPECT_EQ(bytes, jpeg);
        // Empty bytes take the picture away again.
        ASSERT_TRUE(setVCardPhoto(again, ""));
        ASSERT_TRUE(vcardText(again, text));
        EXPECT_EQ(text.find("PHOTO"), std::string::npos);
    }
}

TEST(PimVcard, OnlyPicturesOfAKnownKindAndSizeAreTaken) {
    VCard card;
    ASSERT_TRUE(parseVCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n", card));
    // Compared after the two refusals: a refused picture must leave the card as it was, not drop
    // the old state first.
    std::string before;
    ASSERT_TRUE(vcardText(card, before));
    // Refused for its first bytes, which match no known kind.
    EXPECT_FALSE(setVCardPhoto(card, "not a picture"));
    // Starts as a good JPEG, so it is refused for its size alone, 306 bytes over the limit.
    EXPECT_FALSE(setVCardPhoto(card, jpeg + std::string(maxVCardPhotoBytes, '\0')));
    std::string after;
    ASSERT_TRUE(vcardText(card, after));
    EXPECT_EQ(after, before);
    for (const char* kind : {"PNG", "GIF", "BMP"}) {
        // The first bytes are enough to tell the kind; the rest is not examined as a picture.
        const std::string bytes = std::string(kind) == "PNG"   ? "\x89PNG\r\n\x1A\nrest"
                                  : std::string(kind) == "GIF" ? "GIF89a rest"
                                                               : "BM rest";
        EXPECT_STREQ(vcardPhotoType(bytes), kind);
        // The same card is used for all three kinds, so the second and third picture each replace
        // the one before.
        ASSERT_TRUE(setVCardPhoto(card, bytes));
        ASSERT_TRUE(vcardText(card, after));
        // The colon ends the parameters, so the type must be the last of them and complete.
        EXPECT_NE(after.find(std::string("TYPE=") + kind + ":"), std::string::npos);
    }
}
