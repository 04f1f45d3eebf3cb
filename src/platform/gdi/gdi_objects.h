// Inside the GDI stand-in: the objects behind the handles, the one lock every call holds,
// and the pixel layouts bitmaps are stored in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"

struct ResolvedFont;

namespace gdi {

enum class Kind { Bitmap, Font, Brush, Dc };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

// How a bitmap holds its pixels.
enum class Layout { Rgb565, Rgb555, Bgr24, Bgrx32 };

constexpr int bytesPerPixel(Layout layout) {
    return layout == Layout::Bgr24 ? 3 : layout == Layout::Bgrx32 ? 4 : 2;
}
// 8-bit channels of a stored pixel (5- and 6-bit channels widened by bit replication), and a
// colour stored by dropping the low bits of each channel.
COLORREF readPixel(Layout layout, const uint8_t* p);
void writePixel(Layout layout, uint8_t* p, COLORREF colour);

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    Layout layout = Layout::Rgb565;
    int rowBytes = 0;
    bool bottomUp = false;
    bool dib = false;
    BITMAPINFOHEADER header{};
    DWORD masks[3] = {0, 0, 0};
    std::vector<uint8_t> memory;
    HDC selectedInto = nullptr;

    // Address of pixel (x, y), rows counted from the top.
    uint8_t* at(int x, int y) {
        const int row = bottomUp ? height - 1 - y : y;
        return memory.data() + static_cast<size_t>(row) * rowBytes +
               static_cast<size_t>(x) * bytesPerPixel(layout);
    }
};

inline int bitsPerPixelOf(const Bitmap& bitmap) {
    return 8 * bytesPerPixel(bitmap.layout);
}

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW request{};
    std::shared_ptr<ResolvedFont> resolved;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    COLORREF colour = 0;
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = 0;
};

// Every GDI call holds this lock for its whole run; the helpers below expect it held.
std::mutex& lock();

HGDIOBJ add(std::shared_ptr<Object> object);
std::shared_ptr<Object> find(HGDIOBJ handle);
template <typename T> std::shared_ptr<T> findAs(HGDIOBJ handle, Kind kind) {
    auto object = find(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
bool remove(HGDIOBJ handle);

std::shared_ptr<Dc> findDc(HDC dc);
// The bitmap selected into a context, null for the stock bitmap (nothing to draw on).
Bitmap* targetOf(const Dc& dc);
Font* fontOf(const Dc& dc);

// Largest pixel memory one bitmap may have.
constexpr uint64_t maxBitmapBytes = 256ull << 20;

} // namespace gdi
