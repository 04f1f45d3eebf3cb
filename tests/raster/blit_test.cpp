/*
 * Checks the picture drawing calls against a slow model that works one pixel at a time. Each
 * random round fills a back buffer or destination image with noise and copies it; the model then
 * draws into the copy, the real call draws into the original, and both must end up equal. The
 * generators have fixed seeds, so a failing round can be repeated. Smaller tests with results
 * worked out by hand cover the colour key, the alpha plane, clipping and missing buffers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "../display/test_display.h"
#include "display/frame_buffer.h"
#include "raster/image.h"

namespace {
using PixelAt = std::function<uint16_t&(int x, int y)>;

// The blit as the drawing rules state it, one pixel at a time: clip, then for every source
// pixel decide by the mode (or the plane) what lands on the destination.
void referenceBlit(const Image& src, int dstW, int dstH, const PixelAt& at, bool doubled, int x,
                   int y, int width, int height, int sx, int sy, BlitMode mode, int alpha) {
    int w = width != 0 ? width : src.width;
    int h = height != 0 ? height : src.height;
    if (sx + w > src.width) w = src.width - sx;
    if (sy + h > src.height) h = src.height - sy;
    // The right and bottom cuts come before a negative position is handled. They compare x + w, so
    // a picture hanging over the left edge keeps the columns that are still to be skipped below.
    if (x + w > dstW) w = dstW - x;
    if (y + h > dstH) h = dstH - y;
    if (y < 0) {
        sy += -y;
        h -= -y;
        y = 0;
    }
    int skip = 0;
    int count = w;
    if (x < 0) {
        // Columns lost on the left go into skip instead of sx: x = -10 with w = 16 gives skip 10
        // and count 6, so source columns 10 to 15 land on 0 to 5.
        skip = -x;
        count = x + w;
        x = 0;
    }
    if (count <= 0 || h <= 0) return;
    // Just the low byte of the level counts, so 32 + 256 = 288 acts as 32.
    const uint32_t a = static_cast<uint32_t>(alpha) & 0xFF;
    // The key is the picture's very first pixel, even when sx, sy or clipping leave that pixel out
    // of the drawn part.
    const uint16_t key = src.pixels[0];
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < count; ++i) {
            // sx and sy must not be negative here, or the index falls before the row or the
            // picture. randomPlacement keeps to that, and negative source positions have a test of
            // their own.
            const int from = (sy + j) * src.width + sx + skip + i;
            const uint16_t s = src.pixels[from];
            const int dx = doubled ? 2 * (x + i) : x + i;
            const int dy = doubled ? 2 * (y + j) : y + j;
            // When doubled, the background is read from the top left pixel of the 2 x 2 block and
            // the one result goes to all four, so the other three old values do not affect the
            // mix.
            const uint16_t d = at(dx, dy);
            uint16_t out;
            if (src.alphaBytes != 0) {
                // Both levels count 32 as full, so the product is shifted back by 5: 32 x 32 gives
                // 32, 16 x 16 gives 8, and 1 x 31 gives 0, which leaves the pixel alone. With a
                // plane the mode is not looked at.
                const uint32_t level = (src.alpha[from] * a) >> 5;
                if (level == 0) continue;
                out = level == 32 ? s : mixColour(s, d, level);
            } else if (mode == BlitMode::Copy) {
                out = s;
            } else if (mode == BlitMode::Blend) {
                out = mixColour(s, d, a);
            } else if (mode == BlitMode::Keyed) {
                if (s == key) continue;
                out = a == 32 ? s : mixColour(s, d, a);
            } else {
                continue;
            }
            at(dx, dy) = out;
            if (doubled) {
                at(dx + 1, dy) = out;
                at(dx, dy + 1) = out;
                at(dx + 1, dy + 1) = out;
            }
        }
    }
}

// View pixel (x, y) of a copy of fb's back buffer, found the way the view defines it.
uint16_t& viewPixel(std::vector<uint16_t>& copy, const FrameBuffer& fb, int x, int y) {
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return a reference.
    EXPECT_TRUE(x >= 0 && x < fb.viewWidth && y >= 0 && y < fb.viewHeight) << x << "," << y;
    // The origin and the steps are in bytes, so the sum is halved to index 16-bit pixels. at()
    // throws if the result lies outside the copy.
    const ptrdiff_t bytes = (fb.viewOrigin - reinterpret_cast<uint8_t*>(fb.backBuffer)) +
                            static_cast<ptrdiff_t>(x) * fb.viewStepX +
                            static_cast<ptrdiff_t>(y) * fb.viewStepY;
    return copy.at(static_cast<size_t>(bytes / 2));
}

void randomPicture(Image& image, std::mt19937& random, int w, int h, bool withAlpha) {
    FrameBuffer none;
    ASSERT_TRUE(image.create(none, w, h, 0, withAlpha));
    std::uniform_int_distribution<int> colour(0, 0xFFFF);
    std::uniform_int_distribution<int> level(0, 32);
    // Index 0 is a multiple of 3, so pixel 0 holds this colour and the keyed mode takes exactly it
    // as the key.
    const uint16_t key = static_cast<uint16_t>(colour(random));
    for (int i = 0; i < w * h; ++i) {
        // Plenty of key pixels, so the keyed loops skip some.
        image.pixels[i] = (i % 3 == 0) ? key : static_cast<uint16_t>(colour(random));
        if (withAlpha) image.alpha[i] = static_cast<uint8_t>(i % 4 == 0 ? 32 : level(random));
    }
}

struct Placement {
    int x, y, w, h, sx, sy;
};

Placement randomPlacement(std::mt19937& random, const Image& src, int dstW, int dstH) {
    std::uniform_int_distribution<int> px(-src.width - 2, dstW + 2);
    std::uniform_int_distribution<int> py(-src.height - 2, dstH + 2);
    // Serves for width and height alike. 0 asks for the full side, and values up to three above
    // the picture's width exercise the cut at the source edge.
    std::uniform_int_distribution<int> size(0, src.width + 3);
    std::uniform_int_distribution<int> sx(0, src.width - 1);
    std::uniform_int_distribution<int> sy(0, src.height - 1);
    return {px(random), py(random), size(random), size(random), sx(random), sy(random)};
}

// The last entry is none of the modes referenceBlit knows, so without an alpha plane it must leave
// the destination unchanged.
const BlitMode modes[] = {BlitMode::Copy, BlitMode::Blend, BlitMode::Keyed,
                          static_cast<BlitMode>(77)};
const int alphas[] = {0, 1, 16, 31, 32, 32 + 256};

struct PanelCase {
    const char* name;
    DisplayPanel panel;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PanelCase. Failures then show the panel's name instead of raw bytes.
void PrintTo(const PanelCase& c, std::ostream* out) {
    *out << c.name;
}

class ViewBlit : public testing::TestWithParam<PanelCase> {};

// Every mode, level, orientation and clipping case of drawTo and drawTo2x against the
// reference, on panels with odd sizes so the halved view of the 2x blit is rounded down.
TEST_P(ViewBlit, MatchesThePixelByPixelRules) {
    std::mt19937 random(11);
    TestDisplay display(GetParam().panel);
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    const size_t count = static_cast<size_t>(fb.backBufferBytes) / 2;
    std::uniform_int_distribution<int> colour(0, 0xFFFF);
    for (int orientation : {0, 1, 2, 4}) {
        // Has to come before the view sizes are read below, since they belong to the chosen
        // orientation.
        fb.setOrientation(orientation);
        for (bool withAlpha : {false, true}) {
            for (bool doubled : {false, true}) {
                for (int round = 0; round < 40; ++round) {
                    Image src;
                    randomPicture(src, random, 1 + round % 7, 1 + round % 5, withAlpha);
                    for (uint16_t* p = fb.backBuffer; p < fb.backBuffer + count; ++p) {
                        *p = static_cast<uint16_t>(colour(random));
                    }
                    // The mode changes each round and the level every four rounds, so rounds 0 to
                    // 23 cover all 24 pairs. Round 9, for example, is Blend at level 16.
                    const BlitMode mode = modes[round % 4];
                    const int alpha = alphas[(round / 4) % 6];
                    // A view side of 13 gives 6 doubled pixels, and the thirteenth column must
                    // stay untouched.
                    const int dstW = doubled ? fb.viewWidth >> 1 : fb.viewWidth;
                    const int dstH = doubled ? fb.viewHeight >> 1 : fb.viewHeight;
                    const Placement p = randomPlacement(random, src, dstW, dstH);
                    std::vector<uint16_t> expected(fb.backBuffer, fb.backBuffer + count);
                    PixelAt at = [&](int x, int y) -> uint16_t& {
                        return viewPixel(expected, fb, x, y);
                    };
                    referenceBlit(src, dstW, dstH, at, doubled, p.x, p.y, p.w, p.h, p.sx, p.sy,
                                  mode, alpha);
                    const bool done =
                        doubled ? src.drawTo2x(fb, p.x, p.y, p.w, p.h, p.sx, p.sy, mode, alpha)
                                : src.drawTo(fb, p.x, p.y, p.w, p.h, p.sx, p.sy, mode, alpha);
                    ASSERT_TRUE(done);
                    ASSERT_EQ(std::vector<uint16_t>(fb.backBuffer, fb.backBuffer + count), expected)
                        << "orientation " << orientation << " 2x " << doubled << " alpha plane "
                        << withAlpha << " mode " << static_cast<uint32_t>(mode) << " level "
                        << alpha << " at " << p.x << "," << p.y << " size " << p.w << "x" << p.h
                        << " from " << p.sx << "," << p.sy;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, ViewBlit,
                         testing::Values(PanelCase{"upright", uprightPanel(13, 9)},
                                         PanelCase{"turned", turnedPanel(9, 13)}));

TEST(ImageBlit, DrawImageMatchesThePixelByPixelRules) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> colour(0, 0xFFFF);
    FrameBuffer unused;
    for (int round = 0; round < 400; ++round) {
        Image dst;
        ASSERT_TRUE(dst.create(unused, 11, 7, 0, false));
        for (int i = 0; i < 77; ++i) dst.pixels[i] = static_cast<uint16_t>(colour(random));
        Image src;
        randomPicture(src, random, 1 + round % 6, 1 + round % 4, round % 2 == 1);
        const BlitMode mode = modes[round % 4];
        const int alpha = alphas[(round / 4) % 6];
        const Placement p = randomPlacement(random, src, 11, 7);
        std::vector<uint16_t> expected(dst.pixels, dst.pixels + 77);
        PixelAt at = [&](int x, int y) -> uint16_t& { return expected.at(y * 11 + x); };
        referenceBlit(src, 11, 7, at, false, p.x, p.y, p.w, p.h, p.sx, p.sy, mode, alpha);
        ASSERT_TRUE(dst.drawImage(unused, src, p.x, p.y, p.w, p.h, p.sx, p.sy, mode, alpha));
        ASSERT_EQ(std::vector<uint16_t>(dst.pixels, dst.pixels + 77), expected) << round;
    }
}

// A 4 x 1 strip [K A K B] whose key K is its first pixel, drawn onto a row of D.
class StripBlit : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(strip.create(none, 4, 1, 0, false));
        strip.pixels[0] = K;
        strip.pixels[1] = A;
        strip.pixels[2] = K;
        strip.pixels[3] = B;
        ASSERT_TRUE(row.create(none, 4, 1, 0, false));
        for (int i = 0; i < 4; ++i) row.pixels[i] = D;
    }
    std::vector<uint16_t> rowPixels() const { return {row.pixels, row.pixels + 4}; }
    static constexpr uint16_t K = 0xF81F, A = 0x1234, B = 0x4321, D = 0x0000;
    FrameBuffer none;
    Image strip;
    Image row;
};

// Drawing two pixels from column 2 takes K and B. K equals pixel 0 and is skipped although pixel 0
// itself lies outside the drawn part, so just B arrives, in column 1.
TEST_F(StripBlit, KeyedSkipsThePicturesFirstPixelEvenWhenDrawingFromElsewhere) {
    ASSERT_TRUE(row.drawImage(none, strip, 0, 0, 2, 1, 2, 0, BlitMode::Keyed, 32));
    EXPECT_EQ(rowPixels(), (std::vector<uint16_t>{D, B, D, D}));
}

TEST_F(StripBlit, KeyedAtLevelZeroAndUnknownModesDrawNothingButSucceed) {
    EXPECT_TRUE(row.drawImage(none, strip, 0, 0, 0, 0, 0, 0, BlitMode::Keyed, 0));
    EXPECT_TRUE(row.drawImage(none, strip, 0, 0, 0, 0, 0, 0, static_cast<BlitMode>(5), 32));
    EXPECT_EQ(rowPixels(), (std::vector<uint16_t>{D, D, D, D}));
}

TEST_F(StripBlit, AnAlphaPlaneDecidesEvenInCopyMode) {
    ASSERT_TRUE(strip.create(none, 4, 1, 0xFF, true));
    strip.alpha[0] = 0;
    strip.alpha[1] = 16;
    strip.alpha[2] = 32;
    strip.alpha[3] = 8;
    ASSERT_TRUE(row.drawImage(none, strip, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    EXPECT_EQ(rowPixels(), (std::vector<uint16_t>{D, mixColour(0xFFFF, D, 16), 0xFFFF,
                                                  mixColour(0xFFFF, D, 8)}));
    // The constant level weighs the plane: 32 x 16 >> 5 = 16 ... 16 x 16 >> 5 = 8.
    for (int i = 0; i < 4; ++i) row.pixels[i] = D;
    ASSERT_TRUE(row.drawImage(none, strip, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 16));
    EXPECT_EQ(rowPixels(),
              (std::vector<uint16_t>{D, mixColour(0xFFFF, D, 8), mixColour(0xFFFF, D, 16),
                                     mixColour(0xFFFF, D, 4)}));
}

TEST(ViewBlitClipping, APictureLeftOfTheViewLosesItsFirstColumns) {
    TestDisplay display(uprightPanel(40, 30));
    ASSERT_EQ(display.result, 1u);
    FrameBuffer& fb = display.fb;
    Image ramp;
    ASSERT_TRUE(ramp.create(fb, 16, 1, 0, false));
    for (int i = 0; i < 16; ++i) ramp.pixels[i] = static_cast<uint16_t>(100 + i);

    ASSERT_TRUE(fb.clear(0));
    ASSERT_TRUE(ramp.drawTo(fb, -10, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fb.backBuffer[i], 110 + i);
    EXPECT_EQ(fb.backBuffer[6], 0);

    ASSERT_TRUE(fb.clear(0));
    // The position counts doubled pixels, so -10 again cuts ten source columns. The remaining six
    // become 12 pixels wide and two rows high, and the second row starts at index 40.
    ASSERT_TRUE(ramp.drawTo2x(fb, -10, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(fb.backBuffer[i], 110 + i / 2) << i;
        EXPECT_EQ(fb.backBuffer[40 + i], 110 + i / 2) << i;
    }
    EXPECT_EQ(fb.backBuffer[12], 0);
}

TEST(ViewBlitClipping, NegativeSourcePositionsAreCutAwayInsteadOfRead) {
    FrameBuffer none;
    Image src;
    ASSERT_TRUE(src.create(none, 3, 3, 0x11, false));
    Image dst;
    ASSERT_TRUE(dst.create(none, 4, 4, 0, false));
    // Destination (x, y) pairs with source (x - 1, y - 2), so column 0 and rows 0 and 1 have no
    // source pixel. The 3 x 3 request then leaves columns 1 and 2 of row 2.
    ASSERT_TRUE(dst.drawImage(none, src, 0, 0, 3, 3, -1, -2, BlitMode::Copy, 32));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool covered = x >= 1 && x < 3 && y >= 2 && y < 3;
            EXPECT_EQ(dst.pixels[y * 4 + x], covered ? 0x1111 : 0) << x << "," << y;
        }
    }
}

TEST(ViewBlitClipping, NothingIsDrawnWithoutABackBuffer) {
    FrameBuffer closed;
    Image src;
    ASSERT_TRUE(src.create(closed, 2, 2, 0, false));
    // A frame buffer that was never opened is enough to create an image, but not to draw one on.
    EXPECT_FALSE(src.drawTo(closed, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    Image noPixels;
    noPixels.width = 4; // a failed crop leaves a size but no buffer
    noPixels.height = 4;
    EXPECT_FALSE(noPixels.drawImage(closed, src, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
}
} // namespace
