/*
 * Checks scaleRows against a slow floating-point average and against its own output. Seeded random
 * bytes reach it row by row through VectorRows, whose counter shows how many rows were taken and
 * whose failAt cuts the supply short. A ScaleTarget describes the output buffer, the full scaled
 * size and the window of it to write, with rowStep counted in bytes. Reading uses a source up, so
 * the window test builds a new VectorRows for its second scaling.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/area_average.h"

namespace {
// Keeps a reference, so the vector must outlive it and hold rowBytes * height bytes. Null stands
// for both the end of the rows and a forced failure; next does not move then, so later calls
// return null too. A failAt of -1 never matches, as next starts at 0 and only grows.
struct VectorRows final : RowSource {
    const std::vector<uint8_t>& bytes;
    int rowBytes;
    int height;
    int next = 0;
    int failAt = -1;
    VectorRows(const std::vector<uint8_t>& b, int rb, int h) : bytes(b), rowBytes(rb), height(h) {}
    const uint8_t* nextRow() override {
        if (next >= height || next == failAt) return nullptr;
        return bytes.data() + static_cast<size_t>(rowBytes) * next++;
    }
};

std::vector<uint8_t> randomPixels(int w, int h, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * channels);
    for (auto& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// The plain version: each target pixel is the mean over the exact rectangle of the source
// it covers, every source pixel weighted by the part of it inside.
std::vector<uint8_t> referenceAverage(const std::vector<uint8_t>& src, int sw, int sh, int inC,
                                      bool alpha, int dw, int dh, int outC) {
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * outC);
    for (int y = 0; y < dh; ++y) {
        const double y0 = static_cast<double>(y) * sh / dh,
                     y1 = static_cast<double>(y + 1) * sh / dh;
        for (int x = 0; x < dw; ++x) {
            // Edges are in source units and need not be whole. Going from 5 columns to 23, target
            // column 4 spans 4 * 5 / 23 = 0.870 to 1.087, taking 0.130 of source column 0 and
            // 0.087 of column 1.
            const double x0 = static_cast<double>(x) * sw / dw,
                         x1 = static_cast<double>(x + 1) * sw / dw;
            double sums[4] = {0, 0, 0, 0};
            double area = 0;
            // Truncation starts at the row holding y0, and the strict sy < y1 leaves out a row
            // that begins exactly where the rectangle ends.
            for (int sy = static_cast<int>(y0); sy < sh && sy < y1; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < sw && sx < x1; ++sx) {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    const uint8_t* p = src.data() + (static_cast<size_t>(sy) * sw + sx) * inC;
                    for (int c = 0; c < inC; ++c) sums[c] += wx * wy * p[c];
                    area += wx * wy;
                }
            }
            uint8_t* q = out.data() + (static_cast<size_t>(y) * dw + x) * outC;
            // Adding 0.5 before floor rounds halves up: a mean of 127.5 becomes 128.
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(std::floor(sums[c] / area + 0.5));
            // alpha needs inC == 4; with 3 input channels sums[3] would stay 0.
            if (outC == 4)
                q[3] = alpha ? static_cast<uint8_t>(std::floor(sums[3] / area + 0.5)) : 255;
        }
    }
    return out;
}

struct ScaleCase {
    int sw, sh, dw, dh, inC, outC;
    bool alpha;
};

class AreaAverageCases : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AreaAverageCases, MatchesThePlainAverage) {
    const ScaleCase c = GetParam();
    auto src = randomPixels(c.sw, c.sh, c.inC, static_cast<unsigned>(c.sw * 31 + c.dh));
    VectorRows rows(src, c.sw * c.inC, c.sh);
    SourceLayout layout{c.sw, c.sh, c.inC, c.alpha};
    // The 0xEE fill helps pixels that were not written stand out as differences from the expected
    // bytes.
    std::vector<uint8_t> out(static_cast<size_t>(c.dw) * c.dh * c.outC, 0xEE);
    ScaleTarget t;
    t.topRow = out.data();
    t.rowStep = c.dw * c.outC;
    t.channels = c.outC;
    t.targetWidth = t.width = c.dw;
    t.targetHeight = t.height = c.dh;
    ASSERT_EQ(scaleRows(rows, layout, t), S_OK);
    auto expected = referenceAverage(src, c.sw, c.sh, c.inC, c.alpha, c.dw, c.dh, c.outC);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - expected[i]));
    // The integer sums are exact; only a tie may round the other way in doubles.
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AreaAverageCases,
    ::testing::Values(ScaleCase{8, 8, 8, 8, 3, 3, false},       // same size: a copy
                      ScaleCase{8, 6, 4, 3, 3, 3, false},       // exact halves
                      ScaleCase{664, 373, 77, 58, 3, 3, false}, // a thumbnail after 1/8
                      ScaleCase{101, 7, 13, 5, 4, 4, true},     // odd ratios, alpha kept
                      ScaleCase{5, 4, 23, 17, 3, 4, false},     // enlarged, alpha filled
                      ScaleCase{30, 20, 45, 11, 4, 3, false},   // wider, lower
                      ScaleCase{1, 1, 7, 3, 4, 4, true},        // one pixel spread out
                      ScaleCase{1000, 1, 3, 1, 3, 3, false}));  // one row

TEST(AreaAverage, SameSizeIsAnExactCopy) {
    auto src = randomPixels(13, 9, 4, 7);
    VectorRows rows(src, 13 * 4, 9);
    std::vector<uint8_t> out(13 * 9 * 4);
    ScaleTarget t;
    t.topRow = out.data();
    t.rowStep = 13 * 4;
    t.channels = 4;
    t.targetWidth = t.width = 13;
    t.targetHeight = t.height = 9;
    ASSERT_EQ(scaleRows(rows, SourceLayout{13, 9, 4, true}, t), S_OK);
    // Each target pixel covers exactly one source pixel, so there is nothing to round and no
    // tolerance is given.
    EXPECT_EQ(out, src);
}

TEST(AreaAverage, WindowEqualsThatPartOfTheWholeAndReadsNoRowBelowIt) {
    const int sw = 97, sh = 61, dw = 40, dh = 30;
    auto src = randomPixels(sw, sh, 3, 3);
    std::vector<uint8_t> whole(static_cast<size_t>(dw) * dh * 3);
    {
        VectorRows rows(src, sw * 3, sh);
        ScaleTarget t;
        t.topRow = whole.data();
        t.rowStep = dw * 3;
        t.targetWidth = t.width = dw;
        t.targetHeight = t.height = dh;
        ASSERT_EQ(scaleRows(rows, SourceLayout{sw, sh, 3, false}, t), S_OK);
    }
    // A window (7, 5, 12 x 9), written bottom-up as a DIB would be.
    const int left = 7, top = 5, ww = 12, wh = 9;
    std::vector<uint8_t> part(static_cast<size_t>(ww) * wh * 3);
    VectorRows rows(src, sw * 3, sh);
    ScaleTarget t;
    // The top window row goes last in the buffer, at byte 8 * 12 * 3 = 288, and each step of -36
    // moves back until window row 8 lands at byte 0.
    t.topRow = part.data() + static_cast<size_t>(wh - 1) * ww * 3;
    t.rowStep = -ww * 3;
    // The full target stays 40 x 30, so the scale ratio matches the one used for whole; only the
    // window shrinks.
    t.targetWidth = dw;
    t.targetHeight = dh;
    t.left = left;
    t.top = top;
    t.width = ww;
    t.height = wh;
    ASSERT_EQ(scaleRows(rows, SourceLayout{sw, sh, 3, false}, t), S_OK);
    for (int y = 0; y < wh; ++y) {
        for (int x = 0; x < ww; ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(part[((wh - 1 - y) * ww + x) * 3 + c],
                          whole[((top + y) * dw + left + x) * 3 + c]);
            }
        }
    }
    // Target row 13, the window's last, ends at source row 14 * 61 / 30 = 28.47, rounded up to 29,
    // so at most 29 of the 61 rows may be taken.
    const int lastNeeded = ((top + wh) * sh + dh - 1) / dh;
    EXPECT_LE(rows.next, lastNeeded);
}

TEST(AreaAverage, FailuresAreReported) {
    auto src = randomPixels(10, 10, 3, 1);
    std::vector<uint8_t> out(5 * 5 * 3);
    ScaleTarget t;
    t.topRow = out.data();
    t.rowStep = 15;
    t.targetWidth = t.width = 5;
    t.targetHeight = t.height = 5;
    VectorRows broken(src, 30, 10);
    // Rows 0 to 5 are handed out and the seventh request gets null, while the full 5 x 5 target
    // needs all ten.
    broken.failAt = 6;
    EXPECT_EQ(scaleRows(broken, SourceLayout{10, 10, 3, false}, t), E_FAIL);

    // One source serves the three calls below without a rewind, since each is expected to be
    // turned away for its arguments.
    VectorRows rows(src, 30, 10);
    ScaleTarget outside = t;
    outside.left = 1; // the window would pass the right edge
    EXPECT_EQ(scaleRows(rows, SourceLayout{10, 10, 3, false}, outside), E_INVALIDARG);
    EXPECT_EQ(scaleRows(rows, SourceLayout{0, 10, 3, false}, t), E_INVALIDARG);
    EXPECT_EQ(scaleRows(rows, SourceLayout{10, 10, 2, false}, t), E_INVALIDARG);
}
} // namespace
