/*
 * Exercises the Image picture buffer: creating, clearing, copying, cropping, reserving and turning
 * it, plus its refusal of bad sizes and empty sources. Tests that care about memory run in the
 * ImageMemory fixture, which routes pixel allocations through a counting function that can also
 * report failure; its counters are shared globals, reset before each test. The other tests fill a
 * source with numbered pixels, run one operation and compare size, pixels and alpha bytes with
 * values worked out by hand or by formula. Pixels are 16 bits wide and the optional alpha plane
 * has one byte per pixel, so pixelBytes is normally twice alphaBytes.
 */
#include "raster/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../display/test_display.h"
#include "display/frame_buffer.h"
#include "raster/pixel_memory.h"

namespace {
// The reallocation hook is a plain function pointer with no room for context, so what it sees and
// how it behaves live at namespace scope.
int reallocations = 0;
void* lastBlockGiven = nullptr;
bool memoryShort = false;

void* watchedRealloc(void* block, size_t bytes) {
    ++reallocations;
    lastBlockGiven = block;
    // On a simulated failure the old block is left untouched, as with a real failed realloc, so it
    // still belongs to the caller. The call has been counted by then, failed or not.
    return memoryShort ? nullptr : std::realloc(block, bytes);
}

// Counts every allocation the raster code makes and can make memory run short.
class ImageMemory : public testing::Test {
  protected:
    // The frame buffer gets a size but no display behind it, because create reads it here for the
    // fallback size alone.
    void SetUp() override {
        reallocations = 0;
        lastBlockGiven = nullptr;
        memoryShort = false;
        setPixelReallocator(&watchedRealloc);
        fb.width = 240;
        fb.height = 320;
    }
    // Some tests end with memoryShort still true. If the hook stayed installed, later tests in the
    // same process would be refused memory.
    void TearDown() override { setPixelReallocator(nullptr); }
    FrameBuffer fb;
};

// A w x h picture whose pixel i holds first + i (and alpha byte i holds i % 33 when asked).
void fillCounting(Image& image, int w, int h, uint16_t first, bool withAlpha) {
    // This frame buffer has no size, so w and h must both be positive: a zero would have nothing
    // to fall back on and create would fail.
    FrameBuffer fb;
    // A fatal assertion in a helper leaves just the helper; the calling test carries on with
    // whatever the image holds.
    ASSERT_TRUE(image.create(fb, w, h, 0, withAlpha));
    for (int i = 0; i < w * h; ++i) {
        image.pixels[i] = static_cast<uint16_t>(first + i);
        // The remainder runs from 0 to 32, the whole alpha range, where 32 is what a fresh plane
        // is filled with.
        if (withAlpha) image.alpha[i] = static_cast<uint8_t>(i % 33);
    }
}

std::vector<uint16_t> pixelsOf(const Image& image) {
    // The length comes from width and height, not from pixelBytes, which can be larger than the
    // picture after reserveFor. The result is a copy, so it stays valid when the image changes or
    // moves its block.
    return std::vector<uint16_t>(image.pixels, image.pixels + image.width * image.height);
}
} // namespace

TEST_F(ImageMemory, CreateFillsEveryByteAndTakesTheFrameBufferSizeForZero) {
    struct Case {
        int w, h, fill;
        bool withAlpha;
        int expectW, expectH;
        uint16_t expectPixel;
    };
    // Each dimension falls back separately: a width of 0 with height 10 gives 240 x 10. The fill
    // byte is written to both halves of a pixel, so 0x12 becomes 0x1212.
    const Case cases[] = {
        {0, 0, 0xFF, true, 240, 320, 0xFFFF},
        {0, 10, 0x00, false, 240, 10, 0x0000},
        {7, 0, 0x12, true, 7, 320, 0x1212},
        {3, 5, 0x1FF, false, 3, 5, 0xFFFF}, // only the low byte is a fill byte
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.create(fb, c.w, c.h, c.fill, c.withAlpha));
        EXPECT_EQ(image.width, c.expectW);
        EXPECT_EQ(image.height, c.expectH);
        EXPECT_EQ(image.pixelBytes, static_cast<uint32_t>(c.expectW * c.expectH * 2));
        for (uint16_t p : pixelsOf(image)) ASSERT_EQ(p, c.expectPixel);
        if (c.withAlpha) {
            ASSERT_EQ(image.alphaBytes, static_cast<uint32_t>(c.expectW * c.expectH));
            // A new plane starts at 32, whatever fill byte the pixels got.
            for (uint32_t i = 0; i < image.alphaBytes; ++i) ASSERT_EQ(image.alpha[i], 32);
        } else {
            EXPECT_EQ(image.alphaBytes, 0u);
        }
    }
}

TEST(ImageCreate, ZeroSizeIsTheMemorySizeWhateverTheViewOrientation) {
    TestDisplay display(uprightPanel(24, 32), 1);
    ASSERT_EQ(display.result, 1u);
    // Shows that the view really is turned: it is 32 wide over a memory 24 wide. Without that
    // difference the size checks below could not tell which of the two create uses.
    ASSERT_EQ(display.fb.viewWidth, 32);
    Image image;
    ASSERT_TRUE(image.create(display.fb, 0, 0, 0, false));
    EXPECT_EQ(image.width, 24);
    EXPECT_EQ(image.height, 32);
}

TEST_F(ImageMemory, BuffersGrowOnlyPastTheRecordedLengthAndClearHandsTheBlockOn) {
    Image image;
    // Takes 100 * 100 * 2 = 20000 bytes for the pixels and 10000 for the plane.
    ASSERT_TRUE(image.create(fb, 100, 100, 0, true));
    EXPECT_EQ(reallocations, 2); // pixels and plane
    uint16_t* block = image.pixels;

    ASSERT_TRUE(image.create(fb, 50, 50, 0, true));
    EXPECT_EQ(reallocations, 2) << "a smaller picture reuses the blocks";
    EXPECT_EQ(image.pixels, block);
    EXPECT_EQ(image.pixelBytes, 5000u);
    EXPECT_EQ(image.alphaBytes, 2500u);

    // Needs 6000 bytes. The first block had 20000, but the recorded length fell to 5000 with the
    // smaller picture, and growth is judged by that record. No plane is asked for, so the count
    // rises by one.
    ASSERT_TRUE(image.create(fb, 60, 50, 0, false));
    EXPECT_EQ(reallocations, 3) << "past the recorded length the block is reallocated";
    EXPECT_EQ(image.alphaBytes, 0u) << "dropping the plane keeps its block";
    // The pointer outlives the plane, so alphaBytes, not alpha, tells whether a picture has one.
    EXPECT_NE(image.alpha, nullptr);

    // With false the blocks are kept while size and recorded length go to zero; with true, further
    // down, they are given up and the pointers become null.
    ASSERT_TRUE(image.clear(false));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pixelBytes, 0u);
    uint16_t* kept = image.pixels;
    ASSERT_NE(kept, nullptr);
    // Even 200 bytes exceed a recorded length of 0, so this reallocates although the kept block is
    // bigger. Passing that block in keeps it from leaking.
    ASSERT_TRUE(image.create(fb, 10, 10, 0, false));
    EXPECT_EQ(reallocations, 4);
    EXPECT_EQ(lastBlockGiven, kept) << "the kept block goes to the reallocation";

    ASSERT_TRUE(image.clear(true));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.alpha, nullptr);
}

TEST_F(ImageMemory, FailedGrowthFreesTheOldBlockAndLeavesNoPicture) {
    Image image;
    ASSERT_TRUE(image.create(fb, 10, 10, 0, true));
    memoryShort = true;
    // Growing from 200 to 800 bytes needs the reallocator. As a failed realloc leaves the old
    // block alive, the image has to free it itself before dropping the pointer.
    EXPECT_FALSE(image.create(fb, 20, 20, 0, true));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelBytes, 0u);
    // The freed block is not lost: the leak checker of the sanitizer build sees to that.
    Image src;
    // Memory must be available again while the source and the small target are set up; it is cut
    // off once more before the operations under test.
    memoryShort = false;
    fillCounting(src, 4, 4, 1, true);
    Image copy;
    ASSERT_TRUE(copy.create(fb, 1, 1, 0, false));
    memoryShort = true;
    // The 4 x 4 source needs 32 bytes and the target has 2, so the copy must grow and fails. The
    // target ends up empty, not with its former 1 x 1 picture.
    EXPECT_FALSE(copy.copyFrom(src, 0, 0, 0, 0, 0));
    EXPECT_FALSE(copy.scaleFrom(src, 8, 8));
    EXPECT_EQ(copy.width, 0);
    EXPECT_EQ(copy.height, 0);
    EXPECT_FALSE(copy.rotateFrom(src, 30, 0));
}

TEST_F(ImageMemory, SizesBeyondTheLimitFailBeforeAnyAllocation) {
    Image image;
    // The pixels would take 5,000,000,000 bytes, more than a 32-bit length can hold.
    EXPECT_FALSE(image.create(fb, 50000, 50000, 0, false));
    EXPECT_FALSE(image.create(fb, -4, 10, 0, false));
    EXPECT_FALSE(image.create(fb, 10, -4, 0, false));
    FrameBuffer closed; // no size to fall back on
    EXPECT_FALSE(image.create(closed, 0, 0, 0, false));
    Image src;
    fillCounting(src, 2, 2, 0, false);
    // Setting up the source went through the counting hook too, so the count restarts here.
    reallocations = 0;
    // The product of the sides is 2 to the power 32, which wraps to 0 in 32-bit arithmetic and
    // would then look like a tiny picture.
    EXPECT_FALSE(image.scaleFrom(src, 0x10000, 0x10000));
    EXPECT_FALSE(image.scaleFrom(src, -1, 5));
    EXPECT_EQ(reallocations, 0);
    EXPECT_EQ(image.pixels, nullptr);
}

// Unlike a failed create, which empties the image, a failed quarter turn must keep the old
// picture, so nothing may be overwritten until the memory is there.
TEST_F(ImageMemory, QuarterTurnThatCannotAllocateLeavesThePictureAsItWas) {
    Image image;
    fillCounting(image, 3, 2, 10, true);
    const std::vector<uint16_t> before = pixelsOf(image);
    memoryShort = true;
    EXPECT_FALSE(image.rotateQuarter(1));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(pixelsOf(image), before);
}

TEST(ImageCopy, WholeCopyTakesPixelsPlaneAndSize) {
    Image src;
    fillCounting(src, 5, 3, 100, true);
    Image copy;
    // Zero width and height stand for the source's own size.
    ASSERT_TRUE(copy.copyFrom(src, 0, 0, 0, 0, 0));
    EXPECT_EQ(copy.width, 5);
    EXPECT_EQ(copy.height, 3);
    EXPECT_EQ(pixelsOf(copy), pixelsOf(src));
    ASSERT_EQ(copy.alphaBytes, 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(copy.alpha[i], src.alpha[i]);

    Image opaque;
    fillCounting(opaque, 2, 2, 0, false);
    // The target still has a plane from the first copy; copying a source without one must drop it.
    ASSERT_TRUE(copy.copyFrom(opaque, 0, 0, 0, 0, 0));
    EXPECT_EQ(copy.alphaBytes, 0u);
}

TEST(ImageCopy, CropTakesTheSmallerSizeAndCopiesOnlyRowsThatExist) {
    struct Case {
        const char* name;
        int w, h, x, y, fill;
        int expectW, expectH;
        int rowsCopied; // rows below keep the old contents or hold the fill
    };
    const Case cases[] = {
        {"inside", 3, 2, 1, 1, 0, 3, 2, 2},
        {"larger than the source", 50, 50, 0, 0, 0, 6, 4, 4},
        {"past the bottom, no fill", 4, 4, 0, 2, 0, 4, 4, 2},
        {"past the bottom, filled", 4, 4, 0, 2, 0x33, 4, 4, 2},
        {"below the source", 2, 2, 0, 9, 0x44, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src;
        fillCounting(src, 6, 4, 1000, false);
        Image crop;
        FrameBuffer fb;
        // Giving the target its final size beforehand means the copy needs no larger block, so
        // rows it doesn't write still show 0x7777.
        ASSERT_TRUE(crop.create(fb, c.expectW, c.expectH, 0x77, false)); // the old contents
        ASSERT_TRUE(crop.copyFrom(src, c.w, c.h, c.x, c.y, c.fill));
        ASSERT_EQ(crop.width, c.expectW);
        ASSERT_EQ(crop.height, c.expectH);
        // Multiplying by 257 repeats the byte in both halves: 0x33 becomes 0x3333. A fill of 0
        // means no filling, so the old contents remain.
        const uint16_t rest = c.fill != 0 ? static_cast<uint16_t>(c.fill * 257) : 0x7777;
        for (int j = 0; j < c.expectH; ++j) {
            for (int i = 0; i < c.expectW; ++i) {
                // In the "inside" case, crop pixel (2, 1) is source pixel (3, 2), which holds 1000
                // + 2 * 6 + 3 = 1015.
                const uint16_t expected =
                    j < c.rowsCopied ? static_cast<uint16_t>(1000 + (c.y + j) * 6 + c.x + i) : rest;
                ASSERT_EQ(crop.pixels[j * c.expectW + i], expected) << i << "," << j;
            }
        }
    }
}

TEST(ImageCopy, CropReadsTheAlphaPlaneWithTheSourcesRowLength) {
    Image src;
    FrameBuffer fb;
    ASSERT_TRUE(src.create(fb, 100, 60, 0, true));
    // These bytes exceed 32, which is harmless because they are copied and never blended.
    // Neighbouring rows differ by 700, or 188 modulo 256, so stepping by the crop's 40 instead of
    // 100 would give wrong bytes.
    for (int i = 0; i < 100 * 60; ++i) src.alpha[i] = static_cast<uint8_t>(i * 7);
    Image crop;
    ASSERT_TRUE(crop.copyFrom(src, 40, 40, 10, 10, 0));
    ASSERT_EQ(crop.alphaBytes, 1600u);
    for (int j = 0; j < 40; ++j) {
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(crop.alpha[j * 40 + i], static_cast<uint8_t>(((10 + j) * 100 + 10 + i) * 7));
        }
    }
}

TEST(ImageCopy, CropPastTheRightEdgeCopiesOnlyTheColumnsThatExistAndNegativeStartsFail) {
    Image src;
    fillCounting(src, 4, 2, 0, false);
    Image crop;
    // Two of the three columns exist from x = 2 on. The crop keeps its width of 3 and the missing
    // column is filled, unlike a size larger than the whole source, which is cut down.
    ASSERT_TRUE(crop.copyFrom(src, 3, 2, 2, 0, 0x55));
    EXPECT_EQ(crop.width, 3);
    const std::vector<uint16_t> expected = {2, 3, 0x5555, 6, 7, 0x5555};
    EXPECT_EQ(pixelsOf(crop), expected);
    EXPECT_FALSE(crop.copyFrom(src, 2, 2, -1, 0, 0));
    EXPECT_FALSE(crop.copyFrom(src, 2, 2, 0, -1, 0));
}

TEST(ImageReserve, EmptiesTheImageAndMakesRoomForTheOther) {
    Image other;
    fillCounting(other, 30, 20, 0, false);
    Image image;
    FrameBuffer fb;
    ASSERT_TRUE(image.create(fb, 2, 2, 0, false));
    ASSERT_TRUE(image.reserveFor(other));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_NE(image.pixels, nullptr);
    // After reserving, pixelBytes describes the room, here at least 1200 bytes, while width and
    // height are 0. Emptiness must therefore be judged by the size.
    EXPECT_GE(image.pixelBytes, 30u * 20 * 2);
}

TEST(ImageQuarterTurn, TurnsATwoPixelRowEachWay) {
    struct Case {
        int orientation;
        int w, h;
        std::vector<uint16_t> pixels;
    };
    const uint16_t a = 0xAAAA, b = 0xBBBB;
    // Code 1 turns clockwise, so the left pixel ends on top; 4 turns the other way and 2 is a half
    // turn. An unknown code still returns true.
    const Case cases[] = {
        {0, 2, 1, {a, b}}, {1, 1, 2, {a, b}}, {2, 2, 1, {b, a}},
        {4, 1, 2, {b, a}}, {3, 2, 1, {a, b}}, // not an orientation code: unchanged
    };
    for (const Case& c : cases) {
        Image image;
        FrameBuffer fb;
        ASSERT_TRUE(image.create(fb, 2, 1, 0, false));
        image.pixels[0] = a;
        image.pixels[1] = b;
        ASSERT_TRUE(image.rotateQuarter(c.orientation));
        EXPECT_EQ(image.width, c.w) << c.orientation;
        EXPECT_EQ(image.height, c.h) << c.orientation;
        EXPECT_EQ(pixelsOf(image), c.pixels) << c.orientation;
    }
}

TEST(ImageQuarterTurn, MovesEveryPixelAndItsAlphaWhereTheTurnPutsIt) {
    // Unequal sides expose any mix-up of width and height.
    const int w = 5, h = 3;
    for (int orientation : {1, 2, 4}) {
        Image image;
        fillCounting(image, w, h, 0, true);
        ASSERT_TRUE(image.rotateQuarter(orientation));
        const bool quarter = orientation != 2;
        const int tw = quarter ? h : w;
        ASSERT_EQ(image.width, tw);
        ASSERT_EQ(image.height, quarter ? w : h);
        // Walks the source and computes where each pixel must land. With code 1, pixel (4, 0) goes
        // to column 2, row 4, which is index 4 * 3 + 2 = 14.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int col, row;
                if (orientation == 1)
                    col = h - 1 - y, row = x; // top row to the right
                else if (orientation == 4)
                    col = y, row = w - 1 - x; // top row to the left
                else
                    col = w - 1 - x, row = h - 1 - y;
                const int source = y * w + x;
                ASSERT_EQ(image.pixels[row * tw + col], source);
                ASSERT_EQ(image.alpha[row * tw + col], source % 33);
            }
        }
    }
}

TEST(ImageEmptySource, EveryOperationOnAnEmptySourceFailsAndChangesNothing) {
    TestDisplay display(uprightPanel(8, 8));
    ASSERT_EQ(display.result, 1u);
    Image empty;
    Image target;
    fillCounting(target, 3, 3, 5, false);
    const std::vector<uint16_t> before = pixelsOf(target);
    // A known non-zero pattern makes a stray write to the screen buffer visible at the end.
    ASSERT_TRUE(display.fb.clear(0x11));
    EXPECT_FALSE(target.copyFrom(empty, 0, 0, 0, 0, 0));
    EXPECT_FALSE(target.copyFrom(empty, 2, 2, 0, 0, 0));
    // A successful reserve empties its target, so the source has to be checked before the target
    // is touched.
    EXPECT_FALSE(target.reserveFor(empty));
    EXPECT_FALSE(target.scaleFrom(empty, 2, 2));
    EXPECT_FALSE(target.rotateFrom(empty, 30, 0));
    EXPECT_FALSE(target.drawImage(display.fb, empty, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    EXPECT_FALSE(empty.rotateQuarter(1));
    EXPECT_FALSE(empty.drawTo(display.fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    EXPECT_FALSE(empty.drawTo2x(display.fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32));
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(target.height, 3);
    EXPECT_EQ(pixelsOf(target), before);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(display.fb.backBuffer[i], 0x1111);
}
