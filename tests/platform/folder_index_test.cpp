// Case-insensitive lookups in host folders, small (listed each time) and large (indexed and
// kept up to date by change notices), while the folder changes underneath by plain POSIX
// calls, as another process would change it.
#include "platform/folder_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

class FolderIndex : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zaz-folder-index-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        dir = base + "/pictures";
        makeFolder();
        resetFolderIndexes();
    }
    void TearDown() override {
        resetFolderIndexes();
        std::string command = "rm -rf '" + base + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The folder with GetParam() other files in it.
    void makeFolder() {
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        for (int i = 0; i < GetParam(); ++i) touch("filler" + std::to_string(i) + ".dat");
    }
    void touch(const std::string& name) {
        int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string find(const std::u16string& name) { return findFolderEntryNoCase(dir, name); }
    std::string base, dir;
};

TEST_P(FolderIndex, FindsEntriesWhateverTheirCaseAndFollowsChanges) {
    touch("Holiday.JPG");
    EXPECT_EQ(find(u"holiday.jpg"), "Holiday.JPG");
    EXPECT_EQ(find(u"HOLIDAY.JPG"), "Holiday.JPG");
    EXPECT_EQ(find(u"holiday.jpeg"), "");
    EXPECT_EQ(find(u"FILLER0.DAT"), GetParam() > 0 ? "filler0.dat" : "");

    // Created, renamed and deleted behind the lookup's back.
    touch("New.png");
    EXPECT_EQ(find(u"new.PNG"), "New.png");
    ASSERT_EQ(rename((dir + "/New.png").c_str(), (dir + "/Renamed.png").c_str()), 0);
    EXPECT_EQ(find(u"new.png"), "");
    EXPECT_EQ(find(u"RENAMED.PNG"), "Renamed.png");
    ASSERT_EQ(unlink((dir + "/Holiday.JPG").c_str()), 0);
    EXPECT_EQ(find(u"holiday.jpg"), "");

    // Moved in from another folder.
    touch("../Moved.gif");
    ASSERT_EQ(rename((base + "/Moved.gif").c_str(), (dir + "/Moved.gif").c_str()), 0);
    EXPECT_EQ(find(u"MOVED.GIF"), "Moved.gif");
}

TEST_P(FolderIndex, AFolderReplacedAtTheSamePathIsListedAfresh) {
    touch("Old.jpg");
    EXPECT_EQ(find(u"old.jpg"), "Old.jpg");
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(find(u"old.jpg"), "");
    makeFolder();
    touch("Fresh.jpg");
    EXPECT_EQ(find(u"old.jpg"), "");
    EXPECT_EQ(find(u"FRESH.JPG"), "Fresh.jpg");
}

// A small folder, one just below and one at the size from which folders are indexed, and a
// large one.
INSTANTIATE_TEST_SUITE_P(Sizes, FolderIndex, ::testing::Values(0, 254, 256, 3000));

} // namespace
