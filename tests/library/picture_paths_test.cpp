/*
 * Checks the path functions with tables of inputs and expected answers. The extension and folder
 * tests work on strings alone, so their paths need not exist. The hasSubfolders tests look at real
 * folders and therefore set up a TestDevice first.
 */
#include "library/picture_paths.h"

#include <string>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/file.h"
#include "platform/wide_string.h"
#include "test_device.h"

TEST(PicturePaths, ExtensionTests) {
    // Only an extension at the very end counts, dot included, so "jpg" and "photojpg" fail while a
    // bare ".jpg" passes. An extension on a folder in the middle of the path does not count.
    struct Case {
        const char16_t* path;
        bool picture;
    } cases[] = {
        {u"PHOTO.JPG", true},
        {u"photo.Jpeg", true},
        {u"x.PnG", true},
        {u"\\a\\b.bmp", true},
        {u"anim.GIF", true},
        {u"a.b.jpg", true},
        {u".jpg", true},
        {u"photo.jpg.txt", false},
        {u"jpg", false},
        {u".jp", false},
        {u"photo.tiff", false},
        {u"photo.jpe", false},
        {u"photojpg", false},
        {u"", false},
        {u"\\Folder.jpg\\x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPictureFile(c.path), c.picture) << utf16ToUtf8(c.path);
    }
    EXPECT_TRUE(hasJpegExtension(u"a.JPEG"));
    // This test covers the three-letter form only; .jpeg has its own function.
    EXPECT_FALSE(hasJpgExtension(u"a.jpeg"));
    EXPECT_FALSE(hasPngExtension(u"png"));
}

TEST(PicturePaths, FolderOfPath) {
    struct Case {
        const char16_t* source;
        const char16_t* folder;
    } cases[] = {
        {u"\\My Pictures\\a.jpg", u"\\My Pictures"},
        {u"\\Storage Card\\DCIM\\a.jpg", u"\\Storage Card\\DCIM"},
        {u"\\a.jpg", u"\\"},
        {u"\\", u"\\"},
        {u"\\Temp\\", u"\\Temp"},
        {u"\\x", u"\\"},
    };
    for (const Case& c : cases) {
        char16_t out[MAX_PATH];
        folderOfPath(c.source, out);
        EXPECT_EQ(std::u16string(out), c.folder) << utf16ToUtf8(c.source);
    }
    // A source longer than the buffer is cut, never copied past it.
    std::u16string longPath = u"\\" + std::u16string(300, u'a');
    // The eight spare characters give the mark a place directly behind the MAX_PATH that
    // folderOfPath may use; a copy one character too long would overwrite it.
    char16_t out[MAX_PATH + 8];
    out[MAX_PATH] = u'!';
    folderOfPath(longPath.c_str(), out);
    EXPECT_EQ(out[MAX_PATH], u'!');
    // The only backslash is the first character, so the cut does not change the answer.
    EXPECT_EQ(std::u16string(out), u"\\");
}

TEST(PicturePaths, HasSubfolders) {
    TestDevice device;
    writeHostFile(device.pictures() + "/files/a.jpg", "x");
    // A folder whose name starts with a dot does not count as a subfolder, so "hidden" is expected
    // to have none.
    writeHostFile(device.pictures() + "/hidden/.thumbs/x", "x");
    writeHostFile(device.pictures() + "/hidden/b.jpg", "x");
    writeHostFile(device.pictures() + "/nested/inner/c.jpg", "x");
    struct Case {
        const char16_t* folder;
        bool expected;
    } cases[] = {
        {u"\\My Documents\\My Pictures\\files", false},
        {u"\\My Documents\\My Pictures\\hidden", false},
        {u"\\My Documents\\My Pictures\\nested", true},
        {u"\\My Documents\\My Pictures", true},
        {u"\\My Documents", true},
        {u"\\", true},
        {u"\\Missing", false},
        {u"\\WINDOWS", true},
        {u"\\windows", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasSubfolders(c.folder), c.expected) << utf16ToUtf8(c.folder);
    }
}

// \Windows answers at once: even a \Windows that holds nothing counts as having subfolders.
TEST(PicturePaths, WindowsFolderIsNotSearched) {
    TestDevice device;
    EXPECT_TRUE(hasSubfolders(u"\\Windows"));
    // An ordinary folder without subfolders still gives false, which shows that the answer above
    // is special to \Windows.
    EXPECT_FALSE(hasSubfolders(u"\\Temp"));
}
