/*
 * Checks text rendered into an image: its size, its RGB565 colours, its wrapping in a box, and how
 * it is drawn onto a back buffer. Expected widths come from measuring the same text directly with
 * GDI. Colours pass through five bits a channel before they become RGB565, so the expected values
 * have to allow for that loss. Most tests pass a default-constructed frame buffer, and only the
 * drawing test sets up a display.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../display/test_display.h"
#include "display/frame_buffer.h"
#include "platform/gdi/gdi.h"
#include "raster/image.h"

namespace {

// 0xC8 >> 3 = 25 for each channel, and green is doubled to 50 to fill its six bits.
constexpr uint16_t lightGrey565 = (25 << 11) | (50 << 5) | 25; // 0xC8C8C8 through 5-5-5
// Green is 31 * 2 = 62 here, not 63, so white does not become 0xFFFF.
constexpr uint16_t white565 = 0xFFDF;                          // green's lowest bit stays 0

// Measures the text on one line, independently of renderText. The maximum width of 0 plays no
// part, since no fit count is asked for and only the size is used.
int extentOf(const char16_t* text, int height, int weight) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW request{};
    request.lfHeight = height;
    request.lfWeight = weight;
    const char16_t face[] = u"Tahoma";
    // Seven characters are the six letters and the terminating zero.
    std::copy(face, face + 7, request.lfFaceName);
    HFONT font = CreateFontIndirectW(&request);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentExPointW(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), 0,
                          nullptr, nullptr, &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

// Copies the rows from the first up to but not including the last, so the result stays valid when
// the image is rendered again. Rows follow each other without padding.
std::vector<uint16_t> rows(const Image& image, int from, int to) {
    return std::vector<uint16_t>(image.pixels + from * image.width,
                                 image.pixels + to * image.width);
}

} // namespace

// Without a box the picture is the text's one-line extent; it is opaque, the corner is the
// background in RGB565 and the glyph pixels lie between the two colours.
TEST(RenderText, SizedToTheTextWithTheBackgroundInTheCorner) {
    FrameBuffer none;
    // Dark text on a light ground has the background as its lightest value, and white on black has
    // it as its darkest. 0x0A >> 3 = 1, which gives (1 << 11) | (2 << 5) | 1 = 0x0841 for the dark
    // text.
    struct Case {
        int height, weight;
        uint32_t colour, background;
        uint16_t corner, darkest, lightest;
    } cases[] = {
        {15, 400, 0x0A0A0A, 0xC8C8C8, lightGrey565, 0x0841, lightGrey565},
        {30, 700, 0xFFFFFF, 0, 0, 0, white565},
        {12, 400, 0xFFFFFF, 0, 0, 0, white565},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.renderText(none, c.height, c.weight, c.colour, u"Set as Today Wallpaper",
                                     0, 0, 0, 0, c.background));
        EXPECT_EQ(image.width, extentOf(u"Set as Today Wallpaper", c.height, c.weight));
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixelBytes, static_cast<uint32_t>(image.width * image.height * 2));
        EXPECT_EQ(image.alphaBytes, 0u);
        EXPECT_EQ(image.pixels[0], c.corner);
        const auto all = rows(image, 0, image.height);
        EXPECT_EQ(*std::min_element(all.begin(), all.end()), c.darkest);
        EXPECT_EQ(*std::max_element(all.begin(), all.end()), c.lightest);
        for (uint16_t p : all) ASSERT_EQ(p & 0x20, 0) << "green's lowest bit";
    }
}

TEST(RenderText, BoxedTextIsAsHighAsItsLines) {
    FrameBuffer none;
    Image image;
    // One line in a tall box: one line high, the box's width less the margin.
    ASSERT_TRUE(image.renderText(none, 15, 400, 0x0A0A0A, u"\\My Pictures (12)", 17, 240, 320, -10,
                                 0xC8C8C8));
    // The box is 240 wide and the margin -10, which leaves 230.
    EXPECT_EQ(image.width, 230);
    EXPECT_EQ(image.height, 15);
    EXPECT_EQ(image.pixels[0], lightGrey565);
    // Index 229 is the last pixel of the first row.
    EXPECT_EQ(image.pixels[229], lightGrey565) << "the whole box is background";

    ASSERT_TRUE(image.renderText(none, 15, 400, 0x0A0A0A,
                                 u"\\Storage Card\\Pictures\\Holidays\\Summer in the mountains (7)",
                                 17, 120, 320, -10, 0xC8C8C8));
    EXPECT_EQ(image.width, 110);
    // In 120 - 10 = 110 pixels the path must wrap to at least three lines of 15, and the height is
    // a whole number of lines rather than the box's 320.
    EXPECT_GE(image.height, 45);
    EXPECT_EQ(image.height % 15, 0);
    EXPECT_LT(image.height, 320);
}

// Rows the text needs beyond its bitmap show the background: a wrapped text in a low box, or
// a line break in a text measured as one line.
TEST(RenderText, RowsPastTheBitmapAreBackground) {
    FrameBuffer none;
    Image image;
    ASSERT_TRUE(image.renderText(none, 15, 400, 0x0A0A0A, u"one two three four five six", 17, 60,
                                 15, 0, 0xC8C8C8));
    // The box is only 15 high, so any further height comes from wrapped lines.
    EXPECT_GT(image.height, 15);
    auto below = rows(image, 15, image.height);
    EXPECT_TRUE(
        std::all_of(below.begin(), below.end(), [](uint16_t p) { return p == lightGrey565; }));

    ASSERT_TRUE(image.renderText(none, 15, 400, 0xFFFFFF, u"Beenden\nnow", 0, 0, 0, 0, 0));
    // The break makes two lines of 15, though the text was measured as one.
    EXPECT_EQ(image.height, 30);
    below = rows(image, 15, 30);
    EXPECT_TRUE(std::all_of(below.begin(), below.end(), [](uint16_t p) { return p == 0; }));
    // The first line must hold glyphs; otherwise a blank picture would pass the background check.
    auto first = rows(image, 0, 15);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](uint16_t p) { return p != 0; }));
}

TEST(RenderText, AmpersandIsDrawn) {
    FrameBuffer none;
    // The second text, with both spaces kept, is what would remain if the ampersand were taken as
    // a prefix and dropped, so the first must come out wider.
    Image with, without;
    ASSERT_TRUE(with.renderText(none, 15, 400, 0xFFFFFF, u"Tom & Jerry", 0, 0, 0, 0, 0));
    ASSERT_TRUE(without.renderText(none, 15, 400, 0xFFFFFF, u"Tom  Jerry", 0, 0, 0, 0, 0));
    EXPECT_GT(with.width, without.width);
    EXPECT_EQ(with.width, extentOf(u"Tom & Jerry", 15, 400));
}

TEST(RenderText, EmptyTextGivesAnEmptyPicture) {
    FrameBuffer none;
    Image image;
    // Fills the image first, so the empty text has to clear the earlier size and pixels.
    ASSERT_TRUE(image.renderText(none, 15, 400, 0xFFFFFF, u"Cancel", 0, 0, 0, 0, 0));
    ASSERT_TRUE(image.renderText(none, 15, 400, 0xFFFFFF, u"", 0, 0, 0, 0, 0));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixelBytes, 0u);
    // 20 - 30 is below zero, and the width must come out as 0 rather than negative.
    ASSERT_TRUE(image.renderText(none, 15, 400, 0xFFFFFF, u"abc", 0, 20, 100, -30, 0));
    EXPECT_EQ(image.width, 0) << "a box with no width";
}

// Drawn Keyed, exactly the background drops out.
TEST(RenderText, KeyedDrawingLeavesOnlyTheGlyphs) {
    TestDisplay display(uprightPanel(240, 320));
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    Image text;
    ASSERT_TRUE(text.renderText(fb, 15, 700, 0xFFFFFF, u" ?", 0, 0, 0, 0, 0));
    // Differs from the background 0, so an untouched pixel can be told from one overwritten with
    // background.
    const uint16_t behind = 0x1234;
    for (int i = 0; i < fb.backBufferBytes / 2; ++i) fb.backBuffer[i] = behind;
    ASSERT_TRUE(text.drawTo(fb, 10, 20, 0, 0, 0, 0, BlitMode::Keyed, 32));
    int shown = 0;
    for (int y = 0; y < text.height; ++y) {
        for (int x = 0; x < text.width; ++x) {
            const uint16_t p = text.pixels[y * text.width + x];
            // The back buffer is 240 pixels wide, so the text's first pixel is at 20 * 240 + 10 =
            // 4810.
            const uint16_t on = fb.backBuffer[(20 + y) * 240 + 10 + x];
            EXPECT_EQ(on, p == 0 ? behind : p);
            shown += p != 0;
        }
    }
    // Without this, a text that rendered no glyphs would pass the loop above.
    EXPECT_GT(shown, 10);
}
