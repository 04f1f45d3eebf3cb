// Text rendered once into an opaque Image by the system's text drawing, to be composed later
// with the Keyed blit (the background is the top-left pixel and drops out).
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/wide_string.h"
#include "raster/image.h"

namespace {

// Everything renderText creates, released in reverse order whatever step failed.
struct TextObjects {
    // A handle stays null until its step succeeds, so release can run after a break at any point
    // and undo just what exists.
    HDC textDc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HBITMAP textBitmap = nullptr;
    HGDIOBJ oldTextBitmap = nullptr;
    HBRUSH brush = nullptr;
    HDC dibDc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ oldDib = nullptr;

    // Each old object is selected back before ours is deleted, because GDI does not delete an
    // object that is still selected into a device context. The contexts go after the objects they
    // held.
    void release() {
        if (oldDib != nullptr) SelectObject(dibDc, oldDib);
        if (dib != nullptr) DeleteObject(dib);
        if (dibDc != nullptr) DeleteDC(dibDc);
        if (brush != nullptr) DeleteObject(brush);
        if (oldTextBitmap != nullptr) SelectObject(textDc, oldTextBitmap);
        if (textBitmap != nullptr) DeleteObject(textBitmap);
        if (oldFont != nullptr) SelectObject(textDc, oldFont);
        if (font != nullptr) DeleteObject(font);
        if (textDc != nullptr) DeleteDC(textDc);
    }
};

bool fillWith(HDC dc, HBRUSH brush, int width, int height) {
    RECT all{0, 0, width, height};
    return FillRect(dc, &all, brush) != 0;
}

} // namespace

// The one-pass do loop gives every failing step the same way out: break leaves done false and
// still reaches gdi.release. An empty picture counts as success. The text is drawn into a device
// bitmap, copied to a DIB section whose bits can be read, then converted row by row into pixels.
bool Image::renderText(const FrameBuffer&, int fontHeight, int weight, uint32_t textColour,
                       const char16_t* text, uint32_t format, int boxWidth, int boxHeight,
                       int widthAdjust, uint32_t background) {
    if (text == nullptr) text = u"";
    TextObjects gdi;
    bool done = false;
    do {
        gdi.textDc = CreateCompatibleDC(nullptr);
        if (gdi.textDc == nullptr) break;
        SetBkMode(gdi.textDc, OPAQUE);
        SetBkColor(gdi.textDc, background);

        LOGFONTW request{};
        request.lfHeight = fontHeight;
        request.lfWeight = weight;
        request.lfCharSet = DEFAULT_CHARSET;
        request.lfOutPrecision = OUT_RASTER_PRECIS;
        request.lfQuality = DEFAULT_QUALITY;
        request.lfPitchAndFamily = DEFAULT_PITCH;
        const char16_t face[] = u"Tahoma";
        // sizeof face counts the terminator, so 7 characters or 14 bytes are copied, well within
        // the 32 characters of lfFaceName.
        std::memcpy(request.lfFaceName, face, sizeof face);
        gdi.font = CreateFontIndirectW(&request);
        if (gdi.font == nullptr) break;
        gdi.oldFont = SelectObject(gdi.textDc, gdi.font);
        if (gdi.oldFont == nullptr) break;
        SetTextColor(gdi.textDc, textColour);

        int cx = boxWidth + widthAdjust;
        int cy = boxHeight;
        // A boxWidth of 0 asks for a box as large as the text on one line; boxHeight and
        // widthAdjust are then ignored. The font must already be selected, as the measuring uses
        // it.
        if (boxWidth == 0) {
            SIZE extent{};
            const int length = static_cast<int>(wideLength(text));
            if (!GetTextExtentExPointW(gdi.textDc, text, length, 0, nullptr, nullptr, &extent))
                break;
            cx = extent.cx;
            cy = extent.cy;
        }
        // Nothing to lay out (an empty text, or a box without width or height): an empty
        // picture that draws nothing.
        if (cx <= 0 || cy <= 0 || *text == 0) {
            width = 0;
            height = 0;
            pixelBytes = 0;
            alphaBytes = 0;
            done = true;
            break;
        }

        gdi.textBitmap = CreateBitmap(cx, cy, 1, 16, nullptr);
        if (gdi.textBitmap == nullptr) break;
        gdi.oldTextBitmap = SelectObject(gdi.textDc, gdi.textBitmap);
        if (gdi.oldTextBitmap == nullptr) break;
        gdi.brush = CreateSolidBrush(background);
        if (gdi.brush == nullptr) break;
        // A new bitmap has undefined contents, so a given box is filled before drawing. A measured
        // box gets its background from the OPAQUE text mode instead.
        if (boxWidth != 0 && !fillWith(gdi.textDc, gdi.brush, cx, cy)) break;

        width = cx;
        RECT box{0, 0, cx, cy};
        // DrawTextW returns the height of the laid-out text, which becomes the picture's height
        // even when it differs from cy. DT_NOPREFIX keeps an ampersand in the text as a plain
        // character.
        const int h = DrawTextW(gdi.textDc, text, -1, &box, format | DT_NOPREFIX);
        height = h;
        if (h <= 0) {
            width = 0;
            height = 0;
            pixelBytes = 0;
            alphaBytes = 0;
            done = true;
            break;
        }

        gdi.dibDc = CreateCompatibleDC(nullptr);
        if (gdi.dibDc == nullptr) break;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = cx;
        info.bmiHeader.biHeight = h; // rows stored bottom-up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 16;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        gdi.dib = CreateDIBSection(gdi.dibDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (gdi.dib == nullptr || bits == nullptr) break;
        gdi.oldDib = SelectObject(gdi.dibDc, gdi.dib);
        if (gdi.oldDib == nullptr) break;
        // Text taller than the box bitmap (a wrapped text in a low box, a line break in a text
        // sized as one line): the rows the bitmap does not have show the background.
        if (h > cy && !fillWith(gdi.dibDc, gdi.brush, cx, h)) break;
        if (!BitBlt(gdi.dibDc, 0, 0, cx, h, gdi.textDc, 0, 0, SRCCOPY)) break;

        // The product is formed in 64 bits so that it cannot wrap before it is compared with
        // UINT32_MAX.
        const uint64_t bytes = static_cast<uint64_t>(cx) * static_cast<uint64_t>(h) * 2;
        if (bytes > UINT32_MAX || !growPixels(static_cast<uint32_t>(bytes))) break;
        alphaBytes = 0;

        // DIB rows are padded to a multiple of 4 bytes: for cx = 5, 10 bytes of pixels take (10 +
        // 3) & ~3 = 12. The rows of pixels have no padding.
        const size_t dibRow = (static_cast<size_t>(cx) * 2 + 3) & ~static_cast<size_t>(3);
        const auto* dibBits = static_cast<const uint8_t*>(bits);
        for (int i = 0; i < h; ++i) {
            // The DIB is bottom-up and the Image top-down: with h = 10, target row 0 reads stored
            // row 9.
            const uint8_t* from = dibBits + static_cast<size_t>(h - 1 - i) * dibRow;
            uint16_t* to = pixels + static_cast<size_t>(i) * cx;
            for (int x = 0; x < cx; ++x) {
                const uint32_t g = from[2 * x] | (from[2 * x + 1] << 8);
                // A 16-bit BI_RGB pixel is 5-5-5. Blue stays in place while green and red move up
                // one bit to make 5-6-5, with green's new low bit 0: 0x7FFF becomes 0xFFDF. The
                // cast drops the unused top bit.
                to[x] = static_cast<uint16_t>((g & 0x1F) | ((g >> 5) << 6));
            }
        }
        done = true;
    } while (false);
    gdi.release();
    return done;
}
