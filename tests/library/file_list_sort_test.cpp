/*
 * Checks the order produced by sortFileList and sortSubfolderList in both directions. Neither
 * takes the order as an argument: they follow the global settings sortAscending and, for pictures,
 * sortByTime, so a test sets these before it sorts. The closing resetSettings keeps the choice
 * from leaking into later tests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "library/file_list.h"
#include "platform/wide_string.h"

namespace {

std::vector<std::string> pathsOf(const FileList& list) {
    std::vector<std::string> out;
    for (const PictureEntry& e : list) out.push_back(utf16ToUtf8(e.path));
    return out;
}

} // namespace

TEST(FileListSort, ByNameAndByTimeInBothDirections) {
    // Descending is the exact mirror of ascending, ties included: three equal times come out as x,
    // y, z one way and z, y, x the other. Names that differ only in case tie as well, so a.jpg
    // stays ahead of A.JPG going up and falls behind it going down.
    struct Case {
        bool byTime, ascending;
        std::vector<PictureEntry> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, {{u"\\x", 5.0}, {u"\\y", 5.0}, {u"\\z", 5.0}}, {"\\x", "\\y", "\\z"}},
        {true, false, {{u"\\x", 5.0}, {u"\\y", 5.0}, {u"\\z", 5.0}}, {"\\z", "\\y", "\\x"}},
        {true, true, {{u"\\b", 2.5}, {u"\\a", 9.0}, {u"\\c", 1.0}}, {"\\c", "\\b", "\\a"}},
        {true, false, {{u"\\b", 2.5}, {u"\\a", 9.0}, {u"\\c", 1.0}}, {"\\a", "\\b", "\\c"}},
        {false, true, {{u"\\abd.jpg", 0}, {u"\\Abc.jpg", 0}}, {"\\Abc.jpg", "\\abd.jpg"}},
        {false, true, {{u"\\a_b.jpg", 0}, {u"\\a.jpg", 0}}, {"\\a.jpg", "\\a_b.jpg"}},
        {false,
         false,
         {{u"\\a.jpg", 0}, {u"\\A.JPG", 0}, {u"\\b.jpg", 0}},
         {"\\b.jpg", "\\A.JPG", "\\a.jpg"}},
        {false,
         true,
         {{u"\\a.jpg", 0}, {u"\\A.JPG", 0}, {u"\\b.jpg", 0}},
         {"\\a.jpg", "\\A.JPG", "\\b.jpg"}},
    };
    for (const Case& c : cases) {
        sortByTime = c.byTime;
        sortAscending = c.ascending;
        FileList list(c.entries.begin(), c.entries.end());
        sortFileList(list);
        EXPECT_EQ(pathsOf(list), c.expected) << c.byTime << c.ascending;
    }
    resetSettings();
}

TEST(FileListSort, FolderNames) {
    sortAscending = true;
    SubfolderList list{u"\\abc", u"\\Zed", u"\\ab"};
    sortSubfolderList(list);
    // Case is ignored: by character code Z would come before a and put Zed first. A name that is
    // the start of another precedes it.
    EXPECT_EQ(std::vector<std::u16string>(list.begin(), list.end()),
              (std::vector<std::u16string>{u"\\ab", u"\\abc", u"\\Zed"}));
    sortAscending = false;
    sortSubfolderList(list);
    EXPECT_EQ(std::vector<std::u16string>(list.begin(), list.end()),
              (std::vector<std::u16string>{u"\\Zed", u"\\abc", u"\\ab"}));
    resetSettings();
}
