/*
 * Checks scaling and free rotation of an Image by making each source pixel hold its own
 * coordinates, so a result pixel tells which source position it was read from. The expected
 * position is computed separately in fixed point with 8 fraction bits and compared with what
 * scaleFrom or rotateFrom produced. For rotation, turnOf supplies the factors and the bounding
 * box, and is itself checked against fixed numbers. Alpha bytes follow the same coordinates, so
 * pixels and plane must be sampled alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display/frame_buffer.h"
#include "raster/image.h"

namespace {
// A w x h picture whose pixel (x, y) holds y * 256 + x, with alpha byte (x + y) % 33.
void coordinatePicture(Image& image, int w, int h, bool withAlpha) {
    FrameBuffer none;
    ASSERT_TRUE(image.create(none, w, h, 0, withAlpha));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each coordinate gets one byte, so neither side may exceed 256 or the two would run
            // into each other.
            image.pixels[y * w + x] = static_cast<uint16_t>(y * 256 + x);
            if (withAlpha) image.alpha[y * w + x] = static_cast<uint8_t>((x + y) % 33);
        }
    }
}

// The low byte is the column and the high byte the row: 0x0203 was read from x = 3, y = 2.
int sampledX(const Image& image, int x, int y) {
    return image.pixels[y * image.width + x] & 255;
}
int sampledY(const Image& image, int x, int y) {
    return image.pixels[y * image.width + x] >> 8;
}

// The turn's factors and box, worked out here the way the turn defines them.
struct Turn {
    // cf and sf are the cosine and sine times 256. The box is relative to the source's top left
    // corner, about which the picture turns, so its minimum can be negative; its size is maximum
    // minus minimum.
    int cf, sf, minX, maxX, minY, maxY;
};

Turn turnOf(int degrees, int w, int h) {
    // The rounding to float at each step is part of the result. At 60 degrees the cosine comes out
    // just under 0.5, so the factor is 127 and not 128; computing in double throughout could
    // change factors and box sizes.
    const float t = static_cast<float>(degrees * 3.14159265358979 * (1.0 / 180));
    const float c = static_cast<float>(std::cos(static_cast<double>(t)));
    const float s = static_cast<float>(std::sin(static_cast<double>(t)));
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float wc = fw * c, ws = fw * s, hs = fh * s, hc = fh * c;
    const float farX = wc - hs, farY = ws + hc;
    // Each list holds the four turned corners in the order origin, right end of the top row, lower
    // end of the left column, far corner. The casts cut toward zero: at 30 degrees, 86.6 becomes
    // 86.
    const int xs[] = {0, static_cast<int>(wc), static_cast<int>(-hs), static_cast<int>(farX)};
    const int ys[] = {0, static_cast<int>(ws), static_cast<int>(hc), static_cast<int>(farY)};
    return {static_cast<int>(c * 256.0f),  static_cast<int>(s * 256.0f),
            *std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4),
            *std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4)};
}
} // namespace

TEST(Scale, SamplesTheSourcePixelAtOrBeforeEachPosition) {
    Image src;
    coordinatePicture(src, 4, 4, false);
    Image half;
    // The step is 4 * 256 / 2 = 512, so target column 1 reads source column 2; nothing is
    // averaged.
    ASSERT_TRUE(half.scaleFrom(src, 2, 2));
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 2);
    EXPECT_EQ(std::vector<uint16_t>(half.pixels, half.pixels + 4),
              (std::vector<uint16_t>{0x000, 0x002, 0x200, 0x202}));

    Image row;
    coordinatePicture(row, 3, 1, false);
    Image wide;
    ASSERT_TRUE(wide.scaleFrom(row, 7, 1)); // stepX = 768 / 7 = 109
    std::vector<int> columns;
    // Position 5 is 5 * 109 = 545, and 545 >> 8 = 2. Rounding the step down makes the repeats
    // uneven: three, two and two.
    for (int i = 0; i < 7; ++i) columns.push_back(sampledX(wide, i, 0));
    EXPECT_EQ(columns, (std::vector<int>{0, 0, 0, 1, 1, 2, 2}));
}

TEST(Scale, ZeroSizeIsAnExactCopyWithThePlane) {
    Image src;
    coordinatePicture(src, 9, 5, true);
    Image copy;
    ASSERT_TRUE(copy.scaleFrom(src, 0, 0));
    ASSERT_EQ(copy.width, 9);
    ASSERT_EQ(copy.height, 5);
    EXPECT_TRUE(std::equal(src.pixels, src.pixels + 45, copy.pixels));
    ASSERT_EQ(copy.alphaBytes, 45u);
    EXPECT_TRUE(std::equal(src.alpha, src.alpha + 45, copy.alpha));

    Image opaque;
    coordinatePicture(opaque, 3, 3, false);
    // The target already has a plane from the copy above, so this also shows that an old plane is
    // dropped.
    ASSERT_TRUE(copy.scaleFrom(opaque, 6, 6));
    EXPECT_EQ(copy.alphaBytes, 0u) << "no plane from a source without one";
}

TEST(Scale, EveryTargetPixelAndPlaneByteComesFromTheTruncatedPosition) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> size(1, 40);
    for (int round = 0; round < 200; ++round) {
        const int sw = size(random), sh = size(random), w = size(random), h = size(random);
        Image src;
        coordinatePicture(src, sw, sh, true);
        Image out;
        ASSERT_TRUE(out.scaleFrom(src, w, h));
        // The step is rounded down, so the last position stays inside the source: with 3 columns
        // scaled to 7 it is 6 * 109 = 654, below 768.
        const unsigned stepX = static_cast<unsigned>(sw * 256) / w;
        const unsigned stepY = static_cast<unsigned>(sh * 256) / h;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int x = static_cast<int>((i * stepX) >> 8);
                const int y = static_cast<int>((j * stepY) >> 8);
                ASSERT_EQ(sampledX(out, i, j), x);
                ASSERT_EQ(sampledY(out, i, j), y);
                ASSERT_EQ(out.alpha[j * w + i], (x + y) % 33);
            }
        }
    }
}

TEST(Turn, FactorsOfTheAnglesInUse) {
    struct Case {
        int degrees, cf, sf;
    };
    // Pins the helper to known factors, since the rotation tests below take their expectations
    // from it. The negative ones show truncation toward zero: -221.7 becomes -221.
    const Case cases[] = {{30, 221, 128}, {60, 127, 221}, {300, 127, -221}, {330, 221, -128}};
    for (const Case& c : cases) {
        const Turn t = turnOf(c.degrees, 1, 1);
        EXPECT_EQ(t.cf, c.cf) << c.degrees;
        EXPECT_EQ(t.sf, c.sf) << c.degrees;
    }
}

TEST(Turn, BoundingBoxesOfAHundredByFiftyPicture) {
    struct Case {
        int degrees, width, height;
    };
    // 300 degrees gives a height of 110 where 30 degrees gives a width of 111, although the exact
    // extents are equal: each edge is truncated separately.
    const Case cases[] = {{30, 111, 93}, {300, 93, 110}, {180, 100, 50}, {0, 100, 50}};
    for (const Case& c : cases) {
        Image src;
        coordinatePicture(src, 100, 50, false);
        Image turned;
        ASSERT_TRUE(turned.rotateFrom(src, c.degrees, 0xEE));
        EXPECT_EQ(turned.width, c.width) << c.degrees;
        EXPECT_EQ(turned.height, c.height) << c.degrees;
    }
    const Turn t30 = turnOf(30, 100, 50);
    EXPECT_EQ(t30.minX, -25);
    EXPECT_EQ(t30.maxX, 86);
    EXPECT_EQ(t30.maxY, 93);
    const Turn t300 = turnOf(300, 100, 50);
    EXPECT_EQ(t300.minY, -86);
    // The exact edge is 25, but the float product falls just short of it and is cut to 24.
    EXPECT_EQ(t300.maxY, 24);
}

TEST(Turn, EveryTargetPixelIsTheSampleOrTheFill) {
    // Includes right angles, a negative angle and 725, which is two full turns and 5 degrees.
    for (int degrees : {30, 60, 300, 330, 90, 180, 45, -30, 725}) {
        Image src;
        coordinatePicture(src, 37, 23, true);
        Image turned;
        ASSERT_TRUE(turned.rotateFrom(src, degrees, 0xEE));
        const Turn t = turnOf(degrees, 37, 23);
        ASSERT_EQ(turned.width, t.maxX - t.minX);
        ASSERT_EQ(turned.height, t.maxY - t.minY);
        ASSERT_EQ(turned.alphaBytes, static_cast<uint32_t>(turned.width * turned.height));
        int covered = 0;
        for (int ty = 0; ty < turned.height; ++ty) {
            for (int tx = 0; tx < turned.width; ++tx) {
                // The target starts at the box's minimum, so its pixel (0, 0) lies at (minX, minY)
                // in turned coordinates.
                const int x = t.minX + tx, y = t.minY + ty;
                // Turns the target position back into the source, in units of 1/256 pixel. At 30
                // degrees, x = 0, y = 10 gives u = 1280 and v = 2210, which is source pixel (5,
                // 8).
                const int u = x * t.cf + y * t.sf;
                const int v = y * t.cf - x * t.sf;
                const size_t at = static_cast<size_t>(ty) * turned.width + tx;
                if (u >= 0 && v >= 0 && (u >> 8) < 37 && (v >> 8) < 23) {
                    ++covered;
                    ASSERT_EQ(turned.pixels[at], ((v >> 8) << 8) + (u >> 8)) << degrees;
                    ASSERT_EQ(turned.alpha[at], ((u >> 8) + (v >> 8)) % 33);
                } else {
                    ASSERT_EQ(turned.pixels[at], 0xEEEE) << degrees;
                    ASSERT_EQ(turned.alpha[at], 0) << "uncovered pixels are transparent";
                }
            }
        }
        // Makes sure the sampling branch was reached, so a box that misses the picture cannot pass
        // on fill alone.
        EXPECT_GT(covered, 0);
    }
}

TEST(Turn, ThirtyDegreesLeavesTheCornersToTheFill) {
    Image src;
    coordinatePicture(src, 100, 50, false);
    Image turned;
    ASSERT_TRUE(turned.rotateFrom(src, 30, 0xEE));
    // The first corner lies at x = -25, y = 0, which makes u negative and therefore outside the
    // source. The last lies at (85, 92), where u >> 8 is 119, past the 100 columns.
    EXPECT_EQ(turned.pixels[0], 0xEEEE);
    EXPECT_EQ(turned.pixels[turned.width - 1], 0xEEEE);
    EXPECT_EQ(turned.pixels[(turned.height - 1) * turned.width], 0xEEEE);
    EXPECT_EQ(turned.pixels[turned.width * turned.height - 1], 0xEEEE);
    EXPECT_EQ(turned.alphaBytes, 0u);
    EXPECT_FALSE(turned.rotateFrom(turned, 30, 0)) << "a turn needs another Image as source";
}
