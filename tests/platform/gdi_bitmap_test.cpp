/*
 * Checks bitmaps, DIB sections and memory contexts by drawing through GDI calls and then reading
 * the raw bits. Colours are put in with solid fills, copied between contexts with BitBlt, and
 * compared with values worked out from the target's pixel layout and row order. A bitmap has to be
 * selected into a context before it can be drawn on, and has to leave it before it can be deleted,
 * which sets the order of the clean-up calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// A positive height describes a bottom-up picture and a negative one a top-down picture. Fields
// not set here stay zero.
BITMAPINFO dibInfo(int width, int height, int bits, DWORD compression = BI_RGB) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = compression;
    return info;
}

// Copies the two bytes out, so the offset needs no alignment and the bits may have any type.
uint16_t word(const void* bits, size_t offset) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(bits) + offset, 2);
    return v;
}

// The right and bottom edges are exclusive: 0, 0, 3, 1 fills three pixels of the first row.
void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{left, top, right, bottom};
    EXPECT_EQ(FillRect(dc, &r, brush), 1);
    EXPECT_TRUE(DeleteObject(brush));
}

} // namespace

// A 16-bit bitmap copied into a 5-5-5 DIB section lands bottom-up with each channel's top five
// bits, row padding included.
TEST(GdiBitmap, CopyIntoBottomUpDibSectionConvertsToFiveFiveFive) {
    HDC textDc = CreateCompatibleDC(nullptr);
    HBITMAP ddb = CreateBitmap(3, 2, 1, 16, nullptr);
    ASSERT_NE(ddb, nullptr);
    HGDIOBJ oldDdb = SelectObject(textDc, ddb);
    ASSERT_NE(oldDdb, nullptr);
    fill(textDc, 0, 0, 3, 1, RGB(0xC8, 0xC8, 0xC8));
    fill(textDc, 0, 1, 3, 2, RGB(0xFF, 0x80, 0x0A));
    // Overwrites the last pixel of the second row, so that row ends in white and shows the order
    // of pixels within it.
    fill(textDc, 2, 1, 3, 2, RGB(0xFF, 0xFF, 0xFF));

    HDC dibDc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = dibInfo(3, 2, 16);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dibDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ oldDib = SelectObject(dibDc, dib);
    EXPECT_TRUE(BitBlt(dibDc, 0, 0, 3, 2, textDc, 0, 0, SRCCOPY));

    const size_t row = 8; // 3 pixels of 2 bytes padded to 4
    // Each channel keeps its top five bits: 0xC8 is 200 and 200 >> 3 = 25. For the orange, 255,
    // 128 and 10 become 31, 16 and 1.
    const uint16_t grey = (25 << 10) | (25 << 5) | 25;
    const uint16_t orange = (31 << 10) | (16 << 5) | 1;
    // Row 0 of the picture is the last row in memory.
    EXPECT_EQ(word(bits, row + 0), grey);
    EXPECT_EQ(word(bits, row + 4), grey);
    EXPECT_EQ(word(bits, 0), orange);
    EXPECT_EQ(word(bits, 4), 0x7FFF);

    DIBSECTION section{};
    EXPECT_EQ(GetObjectW(dib, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidthBytes, 8);
    EXPECT_EQ(section.dsBm.bmBits, bits);
    // Two rows of 8 bytes, although the header passed in left the size at zero.
    EXPECT_EQ(section.dsBmih.biSizeImage, 16u);

    // A selected bitmap cannot be deleted, so the earlier ones go back in first.
    SelectObject(dibDc, oldDib);
    SelectObject(textDc, oldDdb);
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_TRUE(DeleteObject(ddb));
    EXPECT_TRUE(DeleteDC(dibDc));
    EXPECT_TRUE(DeleteDC(textDc));
}

TEST(GdiBitmap, TwentyFourBitTopDownSectionHoldsBlueGreenRed) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = dibInfo(5, -2, 24);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    fill(dc, 0, 0, 5, 1, RGB(1, 2, 3));
    const auto* p = static_cast<const uint8_t*>(bits);
    // Blue comes first in memory, so RGB(1, 2, 3) is stored as 3, 2, 1.
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[16], 0) << "second row starts at 16 (15 bytes padded) and stays zeroed";
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

TEST(GdiBitmap, RefusesFormatsAndSizesItCannotHold) {
    // The refusals cover two planes, 8 bits a pixel, a zero and a negative width, and a size whose
    // single row would already take 2^31 bytes.
    EXPECT_EQ(CreateBitmap(4, 4, 2, 16, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(0, 4, 1, 16, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-3, 4, 1, 16, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(0x40000000, 0x40000000, 1, 16, nullptr), nullptr);

    // The large cases aim at arithmetic. INT32_MIN has no positive counterpart in 32 bits, and
    // 65536 rows of 196608 bytes make 3 * 2^32, which would wrap to 0 in 32 bits.
    struct Case {
        int width, height, bits;
        DWORD compression;
    } cases[] = {{4, 0, 16, BI_RGB},        {0, 4, 24, BI_RGB},          {4, 4, 8, BI_RGB},
                 {4, 4, 24, BI_BITFIELDS},  {0x7FFFFFFF, 2, 32, BI_RGB}, {4, INT32_MIN, 16, BI_RGB},
                 {65536, 65536, 24, BI_RGB}};
    for (const Case& c : cases) {
        BITMAPINFO info = dibInfo(c.width, c.height, c.bits, c.compression);
        // Starts as a non-null value, so the null check below proves that the failed call cleared
        // it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.width << " x " << c.height << " at " << c.bits;
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(GdiBitmap, BitfieldsPickFiveSixFive) {
    // BITMAPINFO has room for one colour entry only, so this struct puts all three masks directly
    // behind the header, where BI_BITFIELDS expects them.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header = dibInfo(1, 1, 16, BI_BITFIELDS).bmiHeader;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    fill(dc, 0, 0, 1, 1, RGB(0xFF, 0x84, 0x08));
    // Green keeps six bits here: 0x84 is 132 and 132 >> 2 = 33, while red and blue become 31 and
    // 1.
    EXPECT_EQ(word(bits, 0), (31 << 11) | (33 << 5) | 1);
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);

    info.masks[1] = 0x0FE0; // no such layout
    // The changed green mask has seven bits and shares 0x0800 with red.
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0),
              nullptr);
}

// A bitmap lives in one context at a time and cannot be deleted while selected; the answer
// of SelectObject puts the context back as it was.
TEST(GdiBitmap, SelectionRules) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 16, nullptr);
    // The answer is the bitmap the context held from the start; it is kept so that it can be put
    // back.
    HGDIOBJ stock = SelectObject(a, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bitmap);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr) << "already in a";
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_NE(SelectObject(b, bitmap), nullptr) << "free again";
    // The bitmap is still selected here; deleting the context has to release it, or the next
    // delete would fail.
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(bitmap)) << "deleting the context let the bitmap go";
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(stock)) << "stock objects stay";
    EXPECT_FALSE(DeleteDC(b));
    EXPECT_EQ(SelectObject(a, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    EXPECT_TRUE(DeleteDC(a));
}

TEST(GdiBitmap, CopiesAndFillsAreClippedToBothBitmaps) {
    HDC srcDc = CreateCompatibleDC(nullptr);
    HDC dstDc = CreateCompatibleDC(nullptr);
    HBITMAP src = CreateBitmap(4, 4, 1, 16, nullptr);
    HBITMAP dst = CreateBitmap(4, 4, 1, 16, nullptr);
    SelectObject(srcDc, src);
    SelectObject(dstDc, dst);
    // Reaches far past every edge, so it must be cut to the 4 x 4 bitmap and still fill all of it.
    fill(srcDc, -10, -10, 100, 100, RGB(255, 255, 255));
    // One red pixel marks the source's origin, so the copies show exactly where it lands.
    fill(srcDc, 0, 0, 1, 1, RGB(255, 0, 0));
    // Source block from (-1, -1): only its part inside the source is copied, shifted along.
    EXPECT_TRUE(BitBlt(dstDc, 0, 0, 3, 3, srcDc, -1, -1, SRCCOPY));
    EXPECT_TRUE(BitBlt(dstDc, 3, 3, 5, 5, srcDc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dstDc, 0, 0, 1, 1, srcDc, 0, 0, 0x00EE0086)) << "only SRCCOPY";

    HDC readDc = CreateCompatibleDC(nullptr);
    // Rows run from the top and take 4 * 4 = 16 bytes, which is the step the lookup below uses.
    BITMAPINFO info = dibInfo(4, -4, 32);
    void* bits = nullptr;
    HBITMAP read = CreateDIBSection(readDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(readDc, read);
    BitBlt(readDc, 0, 0, 4, 4, dstDc, 0, 0, SRCCOPY);
    auto at = [&](int x, int y) {
        const auto* p = static_cast<const uint8_t*>(bits) + y * 16 + x * 4;
        return RGB(p[2], p[1], p[0]);
    };
    // The first copy moves source (0, 0) to (1, 1) and fills only the 2 x 2 block there. The
    // second has room for a single pixel, the red one, at (3, 3). The rest keeps its initial zero.
    const COLORREF expected[4][4] = {
        {0, 0, 0, 0},
        {0, RGB(255, 0, 0), 0xFFFFFF, 0},
        {0, 0xFFFFFF, 0xFFFFFF, 0},
        {0, 0, 0, RGB(255, 0, 0)},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), expected[y][x]) << x << "," << y;

    // The bitmaps are still selected, so the contexts go first; that frees the bitmaps for
    // deletion.
    DeleteDC(readDc);
    DeleteDC(srcDc);
    DeleteDC(dstDc);
    DeleteObject(read);
    DeleteObject(src);
    DeleteObject(dst);
}
