/*
 * Checks how translated texts get from lang.ini into the program's text table and button pictures.
 * The first tests hand lookupLangText a text held in memory and look at the value it extracts for
 * a key, under a byte count and a room for the result. The LoadLanguage tests write a real
 * lang.ini into an emulated device, run loadLanguage and compare langText and the global images
 * with the expected words. Those globals outlive a test, so the fixture resets them before and
 * after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../test_device.h"
#include "app/layout_metrics.h"
#include "config/language.h"
#include "display/frame_buffer.h"
#include "platform/wide_string.h"
#include "raster/image.h"
#include "status/skin.h"

namespace {

// Gives what lookupLangText leaves for a key, or "Default" when it finds none. The count is in
// bytes, so 14 characters make 28; 0xFFFFFFFF marks it as not given, because 0 is itself a count
// under test. The room is in characters, terminator included, and must not exceed the 64 of the
// buffer.
std::u16string valueOf(const std::u16string& text, const char16_t* key, uint32_t room,
                       uint32_t count = 0xFFFFFFFF) {
    char16_t destination[64];
    // The filler makes a missing terminator visible: the returned string would run on into #
    // characters after the value.
    for (char16_t& c : destination) c = u'#';
    if (count == 0xFFFFFFFF) count = static_cast<uint32_t>(text.size() * 2);
    lookupLangText(text.c_str(), key, destination, u"Default", count, room);
    return destination;
}

// UTF-16LE bytes of a text.
std::string utf16le(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// A text picture as renderText makes it from the same text, for comparison.
bool samePicture(const Image& image, const char16_t* text, int weight, uint32_t colour,
                 uint32_t background) {
    Image expected;
    if (!expected.renderText(frameBuffer, fontHeight, weight, colour, text, 0, 0, 0, 0, background))
        return false;
    // The sizes must agree before the loop, which indexes both pictures by the size of one.
    if (expected.width != image.width || expected.height != image.height) return false;
    for (int i = 0; i < image.width * image.height; ++i)
        if (expected.pixels[i] != image.pixels[i]) return false;
    return true;
}

} // namespace

// Room 30 leaves 29 characters and room 10 leaves 9, so Einverstanden comes back as Einversta. A
// value ends at CR LF, at a NUL, at the end of the text or when the room is used up.
TEST(LookupLangText, FindsTheFirstOccurrenceAnywhere) {
    struct Case {
        std::u16string text;
        const char16_t* key;
        uint32_t room;
        std::u16string expected;
    } cases[] = {
        {u"\uFEFFs_Quit=Beenden\r\ns_OK=Gut\r\n", u"s_Quit=", 30, u"Beenden"},
        {u"\uFEFFs_Quit=Beenden\r\ns_OK=Gut\r\n", u"s_OK=", 10, u"Gut"},
        {u"s_Quit=Beenden", u"s_Quit=", 30, u"Beenden"},             // ends with what was read
        {u"xs_Quit=Aus\r\ns_Quit=Ende\r\n", u"s_Quit=", 30, u"Aus"}, // inside a longer word
        {u"; s_Quit=Comment\r\ns_Quit=Ende\r\n", u"s_Quit=", 30, u"Comment"},
        {u"S_QUIT=Nein\r\n", u"s_Quit=", 30, u"Default"},                // case counts
        {u"s_Cancel=\r\ns_OK=Ja\r\n", u"s_Cancel=", 30, u""},            // empty value, no default
        {u"s_Quit=Ende\ns_OK=Ja\n", u"s_Quit=", 30, u"Ende\ns_OK=Ja\n"}, // LF runs on
        {u"s_Quit=Ende\ns_OK=Ja\ns_Cancel=Abbrechen\n", u"s_Quit=", 30,
         u"Ende\ns_OK=Ja\ns_Cancel=Abbrech"}, // ... up to the room
        {u"s_Quit=1234567890123456789012345678901234567890\r\n", u"s_Quit=", 30,
         u"12345678901234567890123456789"},
        {u"s_OK=Einverstanden\r\n", u"s_OK=", 10, u"Einversta"},
        {std::u16string(u"s_OK=Ja") + u'\0' + u"nein", u"s_OK=", 10, u"Ja"},
        {u"s_Refresh", u"s_Refresh=", 30, u"Default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueOf(c.text, c.key, c.room), c.expected)
            << std::string(c.text.begin(), c.text.end());
    }
}

// The key s_Quit= has 7 characters, so 14 bytes. A count of 12 stops before its equals sign and
// the default comes back, while 14 + 6 covers the key and three characters of the value.
TEST(LookupLangText, SearchesOnlyWhatWasRead) {
    const std::u16string text = u"s_Quit=Beenden\r\n";
    EXPECT_EQ(valueOf(text, u"s_Quit=", 30, 0), u"Default");
    EXPECT_EQ(valueOf(text, u"s_Quit=", 30, 12), u"Default") << "key cut off";
    EXPECT_EQ(valueOf(text, u"s_Quit=", 30, 14 + 6), u"Bee") << "value cut off by the count";
    EXPECT_EQ(valueOf(text, u"s_Quit=", 1), u"") << "room for the terminator only";
}

TEST(LookupLangText, EightBitTextMatchesNoKey) {
    const std::string narrow = "s_Quit=Beenden\r\ns_OK=Ja\r\n";
    // The 25 narrow bytes need 13 two-byte units, hence the extra one. Two letters then share a
    // unit, so no run of units equals the key.
    std::u16string asRead(narrow.size() / 2 + 1, u'\0');
    std::memcpy(asRead.data(), narrow.data(), narrow.size());
    EXPECT_EQ(valueOf(asRead, u"s_Quit=", 30, static_cast<uint32_t>(narrow.size())), u"Default");
    EXPECT_EQ(valueOf(asRead, u"s_OK=", 10, static_cast<uint32_t>(narrow.size())), u"Default");
}

// The device member is built before SetUp and destroyed after TearDown, so it outlasts both
// resets. Clearing programFolder keeps this path out of later tests.
class LoadLanguage : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLanguage();
        wideCopy(programFolder, MAX_PATH, u"\\Program Files\\ZAZ");
    }
    void TearDown() override {
        resetLanguage();
        programFolder[0] = 0;
    }
    void writeLangIni(const std::string& bytes) {
        writeHostFile(device.program() + "/lang.ini", bytes);
    }
    TestDevice device;
};

TEST_F(LoadLanguage, WithoutAFileEverythingIsEnglish) {
    loadLanguage();
    EXPECT_EQ(std::u16string(langText[QuitText]), u"Quit");
    EXPECT_EQ(std::u16string(langText[ZaveWallpaperFolderText]), u"Set as Zave Wallpaper Folder");
    EXPECT_EQ(std::u16string(langText[SendText]), u"Send...");
    EXPECT_EQ(std::u16string(langText[NoServiceText]), u"No Service");
    EXPECT_TRUE(samePicture(questionImage, u" ?", 700, 0xFFFFFF, 0));
    EXPECT_TRUE(samePicture(okImage, u"OK", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(portraitImage, u"Portrait", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(landscapeImage, u"Landscape", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(cancelImage, u"Cancel", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(quitImage, u"Quit", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(noPictureImage, u"no picture here.", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(ellipsisImage, u"...", 700, 0x0A0A0A, 0xC8C8C8));
}

// s_OK shows the room limit at work through the file: 9 of its 13 characters reach the picture. A
// key that is absent, like the one for RefreshText, keeps its English text.
TEST_F(LoadLanguage, TranslatedTextsReachTableAndPictures) {
    writeLangIni(utf16le(u"\uFEFF[ZAZ]\r\ns_Quit=Beenden\r\ns_OK=Einverstanden\r\n"
                         u"s_Cancel=\r\ns_SortByTime=Nach Zeit\r\n"));
    loadLanguage();
    EXPECT_EQ(std::u16string(langText[QuitText]), u"Beenden");
    EXPECT_TRUE(samePicture(quitImage, u"Beenden", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_TRUE(samePicture(okImage, u"Einversta", 400, 0x0A0A0A, 0xC8C8C8));
    EXPECT_EQ(cancelImage.width, 0) << "an empty value shows no text";
    EXPECT_EQ(std::u16string(langText[SortByTimeText]), u"Nach Zeit");
    EXPECT_EQ(std::u16string(langText[RefreshText]), u"Refresh");
    EXPECT_TRUE(samePicture(ellipsisImage, u"...", 700, 0x0A0A0A, 0xC8C8C8));
}

TEST_F(LoadLanguage, OnlyTheFirst1024BytesAreRead) {
    // 1024 bytes are 512 characters. The first line takes 14 with its mark, and 15 padding lines
    // of 34 bring the text to 524, so s_Refresh= begins at byte 1048 and is not found.
    std::u16string text = u"\uFEFFs_Quit=Ende\r\n";
    while (text.size() < 520) text += u"; padding line of a long comment\r\n";
    text += u"s_Refresh=Neu laden\r\n";
    writeLangIni(utf16le(text));
    loadLanguage();
    EXPECT_EQ(std::u16string(langText[QuitText]), u"Ende");
    EXPECT_EQ(std::u16string(langText[RefreshText]), u"Refresh");
}

TEST_F(LoadLanguage, EightBitFileGivesEnglish) {
    writeLangIni("s_Quit=Beenden\r\ns_Delete=Loeschen\r\n");
    loadLanguage();
    EXPECT_EQ(std::u16string(langText[QuitText]), u"Quit");
    EXPECT_EQ(std::u16string(langText[DeleteText]), u"Delete");
}

// The shipped translation is complete: every key is found within the bytes read.
TEST_F(LoadLanguage, ShippedGermanTranslationIsReadWhole) {
    const std::string bytes = readHostFile(ZAZ_SOURCE_DIR "/assets/lang/de/lang.ini");
    ASSERT_GE(bytes.size(), 4u);
    ASSERT_LE(bytes.size(), 1024u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    writeLangIni(bytes);
    loadLanguage();
    for (int id = 0; id < langTextCount; ++id) {
        const std::u16string text = langText[id];
        EXPECT_FALSE(text.empty()) << id;
        // A line feed inside a text would mean that its line lacks the CR, so that the value ran
        // on into the lines below.
        EXPECT_EQ(text.find(u'\n'), std::u16string::npos) << id;
    }
    EXPECT_EQ(std::u16string(langText[QuitText]), u"Beenden");
}
