/*
 * Draws text through GDI into an in-memory bitmap and checks both the sizes the calls report and
 * the pixels they leave. A test builds a font, hands it to a Surface, sets the colours on its
 * context, draws, and then reads pixels or ink bounds back. The context keeps its colours,
 * background mode and picture between draws, so a test that draws repeatedly has to clear the
 * surface first. Expected heights are multiples of the font height asked for, which is 15 in
 * nearly every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// A positive lfHeight asks for the height of the whole character cell, where a negative one would
// ask for the letters alone. That is why a font made with 15 can be expected to give lines of
// exactly 15 pixels.
HFONT makeFont(int height, int weight, BYTE quality = DEFAULT_QUALITY) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_RASTER_PRECIS;
    font.lfQuality = quality;
    const char16_t name[] = u"Tahoma";
    // Copies 14 bytes, six letters and the terminator.
    std::memcpy(font.lfFaceName, name, sizeof name);
    return CreateFontIndirectW(&font);
}

// A memory context with a 32-bit top-down DIB section, so the drawn colours can be read back
// exactly, and a font selected.
class Surface {
  public:
    Surface(int width, int height, HFONT font) : width_(width), height_(height), font_(font) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // The negative height puts row 0 first in memory, so at() can compute an offset from y
        // without flipping it.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        oldFont_ = SelectObject(dc_, font_);
    }
    // The old objects go back in first, because a GDI object should not be deleted while it is
    // selected into a context. The font is deleted here too, so a Surface owns the font it is
    // given and two surfaces must not share one.
    ~Surface() {
        SelectObject(dc_, oldFont_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // There is no range check, so x and y must lie inside the surface. A pixel takes four bytes
    // stored blue, green, red, unused, and rows need no padding. On a surface 120 wide, (3, 2)
    // starts at byte (2 * 120 + 3) * 4 = 972.
    COLORREF at(int x, int y) const {
        const auto* p = static_cast<const uint8_t*>(bits_) + (y * width_ + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
    void fill(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT r{0, 0, width_, height_};
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    int draw(const char16_t* text, int boxWidth, UINT format) {
        RECT r{0, 0, boxWidth, height_};
        return DrawTextW(dc_, text, -1, &r, format);
    }
    // Columns and rows holding a pixel other than background.
    bool inkBounds(COLORREF background, int& left, int& top, int& right, int& bottom) const {
        // The starting bounds are inside out, so the first ink pixel replaces all four. If there
        // is none, right stays -1 and the result is false. Right and bottom are the last ink
        // column and row, not one past them.
        left = width_, top = height_, right = -1, bottom = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) != background) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right >= 0;
    }
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(at(x, y));
        return out;
    }
    // With no pointer for the fitting count, the limit of 0 is ignored and the size covers the
    // whole string.
    SIZE extent(const char16_t* text) const {
        SIZE size{};
        GetTextExtentExPointW(dc_, text, static_cast<int>(std::char_traits<char16_t>::length(text)),
                              0, nullptr, nullptr, &size);
        return size;
    }

  private:
    int width_, height_;
    HFONT font_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr;
};

bool between(int v, int a, int b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
}

} // namespace

// The font height asked for is the line height; text grows with its characters, and bold
// text is wider than normal text.
TEST(GdiText, ExtentHasTheCellHeightAndGrowsWithTheText) {
    for (int height : {12, 13, 15, 24, 30}) {
        Surface s(8, 8, makeFont(height, FW_NORMAL));
        const SIZE one = s.extent(u"Quit");
        const SIZE two = s.extent(u"QuitQuit");
        EXPECT_EQ(one.cy, height);
        EXPECT_GT(one.cx, height / 2);
        // Exact doubling holds only if each character adds a fixed whole number of pixels, with no
        // adjustment where "t" meets "Q".
        EXPECT_EQ(two.cx, 2 * one.cx);
        EXPECT_EQ(s.extent(u"").cx, 0);
    }
    Surface normal(8, 8, makeFont(15, FW_NORMAL));
    Surface bold(8, 8, makeFont(15, FW_BOLD));
    EXPECT_GT(bold.extent(u"Set as Zave Wallpaper").cx, normal.extent(u"Set as Zave Wallpaper").cx);
}

TEST(GdiText, ExtentReportsWhatFitsAndEachPartialExtent) {
    Surface s(8, 8, makeFont(15, FW_NORMAL));
    const char16_t* text = u"abcdef";
    int dx[6] = {};
    int fit = -1;
    SIZE size{};
    // The limit passed below is exactly the width of "abc", so a fit of 3 shows that a character
    // ending right on the limit still counts.
    const int three = s.extent(u"abc").cx;
    ASSERT_TRUE(GetTextExtentExPointW(s.dc(), text, 6, three, &fit, dx, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(dx[2], three);
    EXPECT_EQ(dx[5], size.cx);
    // Only three characters fit, yet all six partial extents are expected to be filled in and to
    // keep growing.
    for (int i = 1; i < 6; ++i) EXPECT_GT(dx[i], dx[i - 1]);
    EXPECT_FALSE(GetTextExtentExPointW(nullptr, text, 6, 0, nullptr, nullptr, &size));
}

// Opaque drawing fills the text's cells with the background and mixes every glyph pixel
// between the text and background colours, so the untouched corner is exactly the background.
TEST(GdiText, OpaqueTextMixesGlyphsAgainstTheBackground) {
    // Text and background are greys, so any mix of them has three equal channels. The blue
    // underneath does not, so a cell pixel left unpainted fails the check in the loop.
    const COLORREF text = 0x0A0A0A, background = 0xC8C8C8, before = RGB(0, 0, 255);
    Surface s(120, 20, makeFont(15, FW_NORMAL));
    s.fill(before);
    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), background);
    SetTextColor(s.dc(), text);
    const SIZE size = s.extent(u"Sort by Name");
    EXPECT_EQ(s.draw(u"Sort by Name", size.cx, 0), 15);
    EXPECT_EQ(s.at(0, 0), background);
    bool partial = false, full = false;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = s.at(x, y);
            ASSERT_TRUE(between(GetRValue(c), 0x0A, 0xC8) && GetRValue(c) == GetGValue(c) &&
                        GetGValue(c) == GetBValue(c))
                << x << "," << y;
            partial |= c != text && c != background;
            // On a linear mix from 0xC8 to 0x0A, a value below 0x30 means more than 152 / 190, or
            // 80 percent, of the text colour.
            full |= GetRValue(c) < 0x30;
        }
    }
    EXPECT_TRUE(partial) << "antialiased edges";
    EXPECT_TRUE(full) << "solid strokes";
    EXPECT_EQ(s.at(size.cx, 0), before) << "nothing right of the text";
    EXPECT_EQ(s.at(0, 15), before) << "nothing below the line";
}

TEST(GdiText, NonAntialiasedQualityDrawsOnlyTheTwoColours) {
    Surface s(100, 16, makeFont(15, FW_NORMAL, NONANTIALIASED_QUALITY));
    SetBkColor(s.dc(), 0);
    SetTextColor(s.dc(), 0xFFFFFF);
    s.draw(u"Landscape", 100, 0);
    for (COLORREF c : s.pixels()) ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
}

// Green and black both have no red, while the white background colour has full red. Any red in the
// result therefore means the background colour was used despite the transparent mode.
TEST(GdiText, TransparentTextLeavesTheBackgroundAlone) {
    Surface s(100, 16, makeFont(15, FW_NORMAL));
    s.fill(RGB(0, 128, 0));
    SetBkMode(s.dc(), TRANSPARENT);
    SetBkColor(s.dc(), 0xFFFFFF);
    SetTextColor(s.dc(), 0);
    s.draw(u"Refresh", 100, 0);
    int left, top, right, bottom;
    // Without this, a draw that left no ink would pass the loop below.
    ASSERT_TRUE(s.inkBounds(RGB(0, 128, 0), left, top, right, bottom));
    for (COLORREF c : s.pixels()) ASSERT_EQ(GetRValue(c), 0) << "mixed with green, never white";
}

// Line heights as DrawTextW reports them: word breaks, line breaks, single lines.
TEST(GdiText, ReportedHeightCountsTheLaidOutLines) {
    Surface s(400, 200, makeFont(15, FW_NORMAL));
    // A box two pixels wider than the longest word holds that word but not a neighbour beside it.
    const int word = s.extent(u"Wallpaper").cx;
    // The height expected is 15 times lines. Among the breaks, "\r\n" counts once and "\r\r"
    // twice, a newline at the very end adds no line, and an empty string has none.
    struct Case {
        const char16_t* text;
        int boxWidth;
        UINT format;
        int lines;
    } cases[] = {
        {u"Set as Zave Wallpaper", 400, DT_WORDBREAK, 1},
        {u"Set as Zave Wallpaper", word + 2, DT_WORDBREAK, 3}, // "Set as" "Zave" "Wallpaper"
        {u"Set as Zave Wallpaper", word + 2, 0, 1},
        {u"Set as Zave Wallpaper", word + 2, DT_CENTER | DT_WORDBREAK, 3},
        {u"Wallpaper", word - 1, DT_WORDBREAK, 2}, // a word wider than the box is cut
        {u"one\ntwo", 400, 0, 2},
        {u"one\r\ntwo", 400, DT_WORDBREAK, 2},
        {u"one\r\rtwo", 400, 0, 3},
        {u"one\ntwo", 400, DT_SINGLELINE, 1},
        {u"one\n", 400, 0, 1},
        {u"", 400, DT_WORDBREAK, 0},
        {u"   ", 400, DT_WORDBREAK, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.draw(c.text, c.boxWidth, c.format), 15 * c.lines)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " in "
            << c.boxWidth;
    }
    // The text has 18 letters, and its three spaces take no line of their own. The 270 pixels
    // reported exceed the surface's 200, so the height is not cut to the box.
    EXPECT_EQ(s.draw(u"Set as Zave Wallpaper", 1, DT_WORDBREAK), 15 * 18) << "a letter a line";
}

TEST(GdiText, CentredLinesSitInTheMiddleOfTheBox) {
    Surface s(200, 40, makeFont(15, FW_NORMAL));
    SetBkColor(s.dc(), 0);
    SetTextColor(s.dc(), 0xFFFFFF);
    s.fill(0);
    s.draw(u"Refresh", 200, DT_CENTER | DT_WORDBREAK);
    int left, top, right, bottom;
    ASSERT_TRUE(s.inkBounds(0, left, top, right, bottom));
    // 199 - right is the number of blank columns after the ink. With ink from 75 to 123 the
    // margins are 75 and 76, well within the 3 allowed for rounding and the blank edges of the
    // letters.
    EXPECT_LE(std::abs(left - (199 - right)), 3);
    EXPECT_LT(bottom, 15);
}

TEST(GdiText, AmpersandsShowOnlyWithNoPrefix) {
    Surface s(200, 16, makeFont(15, FW_NORMAL));
    SetBkColor(s.dc(), 0);
    SetTextColor(s.dc(), 0xFFFFFF);
    // Clears the surface first, so each measurement stands alone, and returns 0 when nothing was
    // drawn.
    auto inkWidth = [&](const char16_t* text, UINT format) {
        s.fill(0);
        s.draw(text, 200, format);
        int left, top, right, bottom;
        return s.inkBounds(0, left, top, right, bottom) ? right - left + 1 : 0;
    };
    // Without DT_NOPREFIX a single ampersand is a prefix mark and is not drawn, so the text comes
    // out narrower. A doubled one draws one ampersand.
    EXPECT_GT(inkWidth(u"A&B", DT_NOPREFIX), inkWidth(u"A&B", 0));
    EXPECT_EQ(inkWidth(u"A&&B", 0), inkWidth(u"A&B", DT_NOPREFIX));
    EXPECT_EQ(inkWidth(u"&", 0), 0);
}

// Characters the face lacks come from another installed face: the sort arrows and a CJK
// character draw real glyphs, not the missing-glyph box.
TEST(GdiText, MissingCharactersComeFromAnotherFace) {
    Surface s(40, 20, makeFont(15, FW_NORMAL));
    SetBkColor(s.dc(), 0);
    SetTextColor(s.dc(), 0xFFFFFF);
    auto picture = [&](const char16_t* text) {
        s.fill(0);
        s.draw(text, 40, DT_SINGLELINE);
        return s.pixels();
    };
    // A private-use character that the test counts on no installed face having, so its picture is
    // what a missing glyph looks like.
    const auto missing = picture(u"\U0010FFFD");
    for (const char16_t* text : {u"\u25B2", u"\u25BC", u"\u4E2D"}) {
        const auto shown = picture(text);
        EXPECT_NE(shown, missing);
        // A blank picture would also differ from the missing one, so some ink is required as well.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](COLORREF c) { return c != 0; }));
    }
    EXPECT_NE(picture(u"\u25B2"), picture(u"\u25BC"));
}

TEST(GdiText, CalcRectMeasuresWithoutDrawing) {
    Surface s(100, 100, makeFont(15, FW_NORMAL));
    s.fill(RGB(1, 2, 3));
    // Both edges are expected to change: right shrinks from 1000 to the text width and bottom
    // grows from 0 to one line.
    RECT r{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextW(s.dc(), u"Delete", -1, &r, DT_CALCRECT | DT_SINGLELINE), 15);
    EXPECT_EQ(r.right, s.extent(u"Delete").cx);
    EXPECT_EQ(r.bottom, 15);
    for (COLORREF c : s.pixels()) ASSERT_EQ(c, RGB(1, 2, 3));
}
