/*
 * Runs loadFileList and loadFolderList on the file system of a TestDevice and checks the globals
 * they fill. A test writes host files below device.root(), copies a device path into gridFolder or
 * browsedFolder, calls the loader, and then reads the lists, counts, scroll limits and grid image.
 * The expected pixel numbers hold for the 240 x 320 frame that SetUp announces, so the metrics
 * must be computed before a loader runs.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "status/skin.h"
#include "test_device.h"

namespace {

class FileListLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSettings();
        resetLayoutMetrics();
        FrameBuffer fb;
        fb.width = 240;
        fb.height = 320;
        screenWidth = 240;
        screenHeight = 320;
        // This has to follow resetLayoutMetrics, which would otherwise discard the computed
        // values.
        computeStartupMetrics(fb, 0);
        backgroundSkin.create(fb, 16, 16, 0xC6, false);
    }
    // The lists, counts and images are globals that outlive the fixture; left filled, they would
    // carry over into the next test of the same program.
    void TearDown() override {
        fileList.clear();
        subfolderList.clear();
        pictureCount = folderCount = 0;
        gridImage.clear(true);
        backgroundSkin.clear(true);
        resetLayoutMetrics();
        resetSettings();
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const PictureEntry& e : fileList) out.push_back(utf16ToUtf8(e.path));
        return out;
    }
    TestDevice device;
};

} // namespace

TEST_F(FileListLoad, PicturesOnlyInNameOrderAndTheGridFolderStored) {
    // Only the last extension counts, in either case, so a.JPG and e.Png are listed and d.jpeg.bak
    // is not.
    for (const char* name : {"b.txt", "c.gif", "a.JPG", "d.jpeg.bak", "e.Png"}) {
        writeHostFile(device.root() + "/Temp/" + name, "x");
    }
    // Writing the inner file makes folder.jpg a folder. inside.jpg stays out of the list, as
    // loading does not descend.
    writeHostFile(device.root() + "/Temp/folder.jpg/inside.jpg", "x");
    wideCopy(gridFolder, MAX_PATH, u"\\Temp");
    loadFileList(false);
    // A folder whose name looks like a picture is listed too: attributes are not looked at.
    EXPECT_EQ(listed(), (std::vector<std::string>{"\\Temp\\a.JPG", "\\Temp\\c.gif", "\\Temp\\e.Png",
                                                  "\\Temp\\folder.jpg"}));
    EXPECT_EQ(pictureCount, 4);
    EXPECT_EQ(listMinOffset, 0); // four pictures fit
    EXPECT_EQ(gridImage.width, 240);
    EXPECT_EQ(gridImage.height, 480); // 1.5 x the frame height
    EXPECT_EQ(scrollIndicatorLength, 0);
    char16_t stored[MAX_PATH];
    ASSERT_EQ(RegistryGetString(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", u"LastFolder", stored,
                                MAX_PATH),
              S_OK);
    // The test never writes this value itself; loading the list stores it.
    EXPECT_EQ(std::u16string(stored), u"\\Temp");
}

TEST_F(FileListLoad, EmptyAndMissingFoldersAndTheRoot) {
    wideCopy(gridFolder, MAX_PATH, u"\\Nowhere");
    loadFileList(false);
    EXPECT_EQ(pictureCount, 0);
    EXPECT_EQ(listMinOffset, 0);
    // The same height as with four pictures: a short or empty grid does not shrink the image below
    // it.
    EXPECT_EQ(gridImage.height, 480);
    writeHostFile(device.root() + "/top.bmp", "x");
    wideCopy(gridFolder, MAX_PATH, u"\\");
    loadFileList(false);
    // The root already ends in a backslash, so the joined path must not get a second one.
    EXPECT_EQ(listed(), (std::vector<std::string>{"\\top.bmp"}));
}

// Enough pictures to scroll: the layout of a long grid, without an 8-bit row limit.
TEST_F(FileListLoad, LongGridsScrollAndKeepEveryRow) {
    for (int i = 0; i < 1100; ++i) {
        // A plain ofstream makes no folders, so Temp has to exist on the device already. Starting
        // at 10000 keeps the names equally long.
        std::ofstream(device.root() + "/Temp/p" + std::to_string(10000 + i) + ".jpg") << "x";
    }
    wideCopy(gridFolder, MAX_PATH, u"\\Temp");
    loadFileList(false);
    ASSERT_EQ(pictureCount, 1100);
    // Four pictures to a row give 1100 / 4 = 275, which an 8-bit counter would turn into 19.
    const int rows = 275; // more than 255
    // 160 - 16500 = -16340. Dragging may go 80 pixels past either end, so down to -16420 and up to
    // 80.
    EXPECT_EQ(listMinOffset, 160 - 60 * rows);
    EXPECT_EQ(listDragMinOffset, listMinOffset - 80);
    EXPECT_EQ(listDragMaxOffset, 80);
    EXPECT_EQ(gridImage.height, 60 * rows + 320);
    // The minimum is negative, hence the sign: 102400 / -16420 truncates to -6, and the indicator
    // is 6 long.
    EXPECT_EQ(scrollIndicatorLength, -(320 * 320 / listDragMinOffset));
    EXPECT_EQ(gridIndicatorLength, scrollIndicatorLength);
}

TEST_F(FileListLoad, FolderListWithItsSortOrder) {
    for (const char* dir : {"beta", "Alpha", ".hidden", "gamma"}) {
        writeHostFile(device.root() + "/Temp/" + dir + "/x.txt", "x");
    }
    writeHostFile(device.root() + "/Temp/gamma/inner/x.txt", "x");
    wideCopy(browsedFolder, MAX_PATH, u"\\Temp");
    loadFolderList();
    std::vector<std::u16string> rows(subfolderList.begin(), subfolderList.end());
    // The browsed folder itself comes first with its full path, and its subfolders follow as bare
    // names behind a backslash. Names starting with a dot and deeper folders such as inner are
    // left out.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"\\Temp", u"\\Alpha", u"\\beta", u"\\gamma"}));
    EXPECT_EQ(folderCount, 4);
    sortAscending = false;
    loadFolderList();
    rows.assign(subfolderList.begin(), subfolderList.end());
    // Loading again replaces the old rows, and the browsed folder keeps its place on top whatever
    // the direction.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"\\Temp", u"\\gamma", u"\\beta", u"\\Alpha"}));
    wideCopy(browsedFolder, MAX_PATH, u"\\");
    loadFolderList();
    EXPECT_EQ(subfolderList.front(), u"\\");
    EXPECT_NE(std::find(subfolderList.begin(), subfolderList.end(), u"\\Temp"),
              subfolderList.end());
}
