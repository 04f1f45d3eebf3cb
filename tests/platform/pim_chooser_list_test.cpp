// The contact chooser as the window shows it: rows, taps and keys, and the picture.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pim/contact_list_view.h"
#include "test_device.h"

namespace {

uint32_t pixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
}

} // namespace

TEST(PimChooserList, RowsTapsAndKeys) {
    ContactListView view;
    layoutContactList(view, 240, 320, 12); // rows of 26: title, 10 names, Cancel at 294
    ASSERT_EQ(view.rowHeight, 26);
    ASSERT_EQ(view.visibleRows, 10);
    struct Hit {
        int x, y, result;
    } hits[] = {{120, 10, contactListNothing},
                {5, 26, 0},
                {239, 51, 0},
                {120, 52, 1},
                {120, 285, 9},
                {120, 300, contactListCancel},
                {-1, 100, contactListNothing},
                {240, 100, contactListNothing}};
    for (const Hit& h : hits) EXPECT_EQ(contactListHit(view, h.x, h.y), h.result) << h.y;

    // The mark walks down past the shown rows (the list follows) to Cancel and stops there.
    moveContactListMark(view, 10);
    EXPECT_EQ(view.marked, 10);
    EXPECT_EQ(view.first, 1);
    EXPECT_EQ(contactListHit(view, 120, 30), 1);
    moveContactListMark(view, 5);
    EXPECT_EQ(markedContactChoice(view), contactListCancel);
    moveContactListMark(view, -20);
    EXPECT_EQ(markedContactChoice(view), 0);
    EXPECT_EQ(view.first, 0);
    scrollContactList(view, 50);
    EXPECT_EQ(view.first, 2); // the last names at the foot, no further
    scrollContactList(view, -50);
    EXPECT_EQ(view.first, 0);

    // Fewer names than rows: the rows below the last are nothing; no names: Cancel is marked.
    layoutContactList(view, 240, 320, 2);
    EXPECT_EQ(contactListHit(view, 120, 26 * 3 + 5), contactListNothing);
    layoutContactList(view, 240, 320, 0);
    EXPECT_EQ(markedContactChoice(view), contactListCancel);
}

TEST(PimChooserList, ListIsDrawnOverTheDimmedScreen) {
    TestDevice device; // fonts come from the host, the device is not used
    ContactListView view;
    layoutContactList(view, 240, 320, 3);
    moveContactListMark(view, 1);
    std::vector<uint8_t> rgb(240 * 320 * 3, 0x99);
    ASSERT_TRUE(drawContactList(view, {u"Anna Berg", u"Bo", u"Cilla"}, rgb));
    EXPECT_EQ(pixelAt(rgb, 240, 238, 2), 0x202020u);      // the title row
    EXPECT_EQ(pixelAt(rgb, 240, 238, 26 + 5), 0x333333u); // a name row: the screen, dimmed
    EXPECT_EQ(pixelAt(rgb, 240, 238, 52 + 5), 0x3465A4u); // the marked row
    EXPECT_EQ(pixelAt(rgb, 240, 238, 300), 0x404040u);    // Cancel
    EXPECT_EQ(pixelAt(rgb, 240, 238, 200), 0x333333u);    // below the names
    int lit = 0;                                          // the name's letters
    for (int y = 26; y < 52; ++y)
        for (int x = 0; x < 120; ++x)
            if (pixelAt(rgb, 240, x, y) > 0x808080u) ++lit;
    EXPECT_GT(lit, 20);
    std::vector<uint8_t> wrongSize(100, 0);
    EXPECT_FALSE(drawContactList(view, {}, wrongSize));
}
