// Bitmaps of the GDI stand-in: device-dependent 16-bit bitmaps, DIB sections, solid brushes,
// rectangle fills and block copies between formats.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_objects.h"

namespace gdi {

// Creates bitmaps and solid brushes, fills rectangles and copies blocks, converting pixels through
// COLORREF when two layouts differ. The Create functions check the request and fill the new object
// first, and take the GDI lock only to register it with add, whose handle they return. FillRect
// and BitBlt hold the lock from their first lookup to the last pixel, since they work on the
// bitmaps selected into the contexts. Both clip before touching memory, because the pixel loops do
// no bounds checks of their own.
COLORREF readPixel(Layout layout, const uint8_t* p) {
    switch (layout) {
    case Layout::Rgb565: {
        const unsigned v = p[0] | (p[1] << 8);
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // Repeating each channel's top bits in its low bits spreads it over 0..255: a 5-bit 31
        // becomes 248 \| 7 = 255 and a 5-bit 16 becomes 132. A plain shift would turn white into a
        // light grey.
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 2) | (g >> 4)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    case Layout::Rgb555: {
        const unsigned v = p[0] | (p[1] << 8);
        const unsigned r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        // Green has five bits here, so it expands like red and blue; the top bit of the pixel is
        // ignored.
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    case Layout::Bgr24:
    case Layout::Bgrx32:
        return RGB(p[2], p[1], p[0]);
    }
    return 0;
}

// Narrowing drops low bits, so a colour may come back changed: red 200 is stored as 25 and read as
// 206. Writing 206 stores 25 again, so repeated copies do not drift.
void writePixel(Layout layout, uint8_t* p, COLORREF colour) {
    const unsigned r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    switch (layout) {
    case Layout::Rgb565: {
        const unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        // The low byte goes first whatever the host's byte order, matching how readPixel puts the
        // value together.
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case Layout::Rgb555: {
        const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case Layout::Bgrx32:
        // Only the 32-bit layout owns a fourth byte; in the 24-bit layout p[3] is already the next
        // pixel's blue.
        p[3] = 0;
        [[fallthrough]];
    case Layout::Bgr24:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        return;
    }
}

} // namespace gdi

using namespace gdi;

namespace {

// Rows of bytesPerRow padded to padding bytes, height of them, within the memory limit.
bool sizeBitmap(int width, int height, int bytesPerPx, int padding, int& rowBytes, size_t& total) {
    if (width <= 0 || height <= 0) return false;
    // Rounds the row up to the padding: 3 pixels of 3 bytes are 9 bytes, and (9 + 3) / 4 * 4 gives
    // 12. The 64-bit arithmetic holds even the largest int width and height at 4 bytes a pixel, so
    // the limit check sees the true size.
    const uint64_t row =
        (static_cast<uint64_t>(width) * bytesPerPx + padding - 1) / padding * padding;
    const uint64_t bytes = row * static_cast<uint64_t>(height);
    if (bytes > maxBitmapBytes) return false;
    rowBytes = static_cast<int>(row);
    total = static_cast<size_t>(bytes);
    return true;
}

// The part of a w x h block at (x, y) inside a bitmap, with the source moved along.
bool clipBlock(const Bitmap& bitmap, int& x, int& y, int& w, int& h, int& sx, int& sy) {
    // Cutting off the left edge shrinks the block and advances the other side equally: x = -3, w =
    // 10, sx = 5 becomes x = 0, w = 7, sx = 8.
    if (x < 0) {
        w += x;
        sx -= x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        sy -= y;
        y = 0;
    }
    // A block starting past the right or bottom edge gets a zero or negative size here, which the
    // return reports as nothing to copy. The arguments have been changed even then.
    w = std::min(w, bitmap.width - x);
    h = std::min(h, bitmap.height - y);
    return w > 0 && h > 0;
}

} // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    try {
        if (planes != 1 || bitsPerPixel != 16) return nullptr;
        int rowBytes = 0;
        size_t total = 0;
        // With 2-byte pixels and a padding of 2 the rows have no gaps, so a 3 x 2 bitmap takes 12
        // bytes and bits must supply exactly that many.
        if (!sizeBitmap(width, height, 2, 2, rowBytes, total)) return nullptr;
        auto bitmap = std::make_shared<Bitmap>();
        bitmap->width = width;
        bitmap->height = height;
        bitmap->layout = Layout::Rgb565;
        bitmap->rowBytes = rowBytes;
        bitmap->memory.assign(total, 0);
        if (bits != nullptr) std::memcpy(bitmap->memory.data(), bits, total);
        std::lock_guard guard(lock());
        return add(bitmap);
    } catch (...) {
        return nullptr;
    }
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    try {
        // Cleared before any check and set only after add has returned, so a refused request or an
        // exception leaves the caller with null.
        if (bits != nullptr) *bits = nullptr;
        if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
        const BITMAPINFOHEADER& header = info->bmiHeader;
        if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1) return nullptr;
        // This value has no positive counterpart in 32 bits, so the negation below would overflow.
        if (header.biHeight == INT32_MIN) return nullptr;
        auto bitmap = std::make_shared<Bitmap>();
        switch (header.biBitCount) {
        case 16:
            if (header.biCompression == BI_RGB) {
                bitmap->layout = Layout::Rgb555;
                bitmap->masks[0] = 0x7C00;
                bitmap->masks[1] = 0x03E0;
                bitmap->masks[2] = 0x001F;
            } else if (header.biCompression == BI_BITFIELDS) {
                DWORD masks[3];
                // The masks are looked for biSize bytes from the start of info: bytes 40 to 51
                // after a plain header. The caller's block must reach that far.
                std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + header.biSize,
                            sizeof masks);
                // Only these two mask sets match the shifts in readPixel and writePixel; another
                // order or split could not be converted.
                if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
                    bitmap->layout = Layout::Rgb565;
                else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
                    bitmap->layout = Layout::Rgb555;
                else
                    return nullptr;
                std::memcpy(bitmap->masks, masks, sizeof masks);
            } else {
                return nullptr;
            }
            break;
        case 24:
        case 32:
            if (header.biCompression != BI_RGB) return nullptr;
            bitmap->layout = header.biBitCount == 24 ? Layout::Bgr24 : Layout::Bgrx32;
            bitmap->masks[0] = 0xFF0000;
            bitmap->masks[1] = 0x00FF00;
            bitmap->masks[2] = 0x0000FF;
            break;
        default:
            return nullptr;
        }
        const int width = header.biWidth;
        // The sign only tells the row order and is kept in bottomUp: -240 gives a height of 240
        // stored top-down. Zero is refused by sizeBitmap.
        const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        int rowBytes = 0;
        size_t total = 0;
        if (!sizeBitmap(width, height, bytesPerPixel(bitmap->layout), 4, rowBytes, total))
            return nullptr;
        bitmap->width = width;
        bitmap->height = height;
        bitmap->rowBytes = rowBytes;
        bitmap->bottomUp = header.biHeight > 0;
        bitmap->dib = true;
        bitmap->header = header;
        // Only the basic header fields were copied, so a longer biSize from the caller would be
        // untrue. The image size is likewise replaced by the padded total.
        bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
        bitmap->header.biSizeImage = static_cast<DWORD>(total);
        bitmap->memory.assign(total, 0);
        std::lock_guard guard(lock());
        HBITMAP handle = add(bitmap);
        // The caller draws straight into this memory, so it must not be resized or moved while the
        // bitmap exists.
        if (bits != nullptr) *bits = bitmap->memory.data();
        return handle;
    } catch (...) {
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    try {
        auto brush = std::make_shared<gdi::Brush>();
        // Keeps the three colour bytes and drops whatever the caller had in the top one.
        brush->colour = colour & 0xFFFFFF;
        std::lock_guard guard(lock());
        return add(brush);
    } catch (...) {
        return nullptr;
    }
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    std::lock_guard guard(lock());
    auto dc = findDc(handle);
    auto brush = findAs<gdi::Brush>(brushHandle, Kind::Brush);
    if (!dc || !brush || rect == nullptr) return 0;
    Bitmap* target = targetOf(*dc);
    // A context without a drawable bitmap counts as success with nothing drawn, as does an empty
    // or fully clipped rectangle below; 0 is kept for bad arguments.
    if (target == nullptr) return 1;
    // Right and bottom are exclusive, so on a bitmap 8 wide a rectangle from -5 to 10 fills
    // columns 0 to 7.
    const int left = std::max<LONG>(rect->left, 0);
    const int top = std::max<LONG>(rect->top, 0);
    const int right = std::min<LONG>(rect->right, target->width);
    const int bottom = std::min<LONG>(rect->bottom, target->height);
    if (left >= right || top >= bottom) return 1;
    const int step = bytesPerPixel(target->layout);
    // The colour is encoded once and then copied bytewise; four bytes hold the widest layout.
    uint8_t sample[4];
    writePixel(target->layout, sample, brush->colour);
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = target->at(left, y);
        for (int x = left; x < right; ++x, p += step) std::memcpy(p, sample, step);
    }
    return 1;
}

BOOL BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
            DWORD rop) {
    std::lock_guard guard(lock());
    auto dst = findDc(dstHandle);
    auto src = findDc(srcHandle);
    if (!dst || !src || rop != SRCCOPY || width < 0 || height < 0) return FALSE;
    Bitmap* to = targetOf(*dst);
    Bitmap* from = targetOf(*src);
    if (to == nullptr || from == nullptr) return TRUE;
    // Clip against the source (moving the destination along), then against the destination.
    if (!clipBlock(*from, srcX, srcY, width, height, x, y)) return TRUE;
    // The second clip only shrinks the block and moves the source by what it cuts, so the source
    // stays in bounds. Example: srcX = -2, x = 0, width 10 first becomes srcX = 0, x = 2, width 8;
    // a destination 6 wide then leaves width 4.
    if (!clipBlock(*to, x, y, width, height, srcX, srcY)) return TRUE;
    const int fromStep = bytesPerPixel(from->layout);
    const int toStep = bytesPerPixel(to->layout);
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = from->at(srcX, srcY + row);
        uint8_t* d = to->at(x, y + row);
        if (from->layout == to->layout) {
            // Both handles may name one context, so the two spans of a row can overlap sideways,
            // which memcpy does not allow.
            std::memmove(d, s, static_cast<size_t>(width) * toStep);
            continue;
        }
        for (int col = 0; col < width; ++col, s += fromStep, d += toStep)
            writePixel(to->layout, d, readPixel(from->layout, s));
    }
    return TRUE;
}
