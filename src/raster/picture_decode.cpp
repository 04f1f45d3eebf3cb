// Picture decoding into an Image through the imaging service: the target size of each fit
// mode, the three conversion routes (32-bit ARGB with an alpha plane, scaled 24-bit RGB,
// drawing into a 24-bit DIB section), the re-rendering of a kept picture's visible window,
// and the snapshot of the back buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/frame_buffer.h"
#include "platform/imaging/imaging.h"
#include "raster/image.h"
#include "raster/picture_codec.h"
#include "raster/pixel_memory.h"

namespace {
// a x b / c rounded half away from zero; -1 when c is 0 or the result does not fit.
int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t product = static_cast<int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t ap = product < 0 ? -product : product;
    // Widened before negating, since the negative of INT32_MIN does not fit an int.
    const int64_t cp = c < 0 ? -static_cast<int64_t>(c) : c;
    // Half the divisor is added to the magnitude and the sign put back afterwards: 5 x 1 / 2 gives
    // (5 + 1) / 2 = 3, and -5 x 1 / 2 gives -3.
    const int64_t q = (ap + cp / 2) / cp;
    const int64_t result = negative ? -q : q;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

// Takes the bytes in their memory order, blue first, and drops the low bits of each: b 0x10, g
// 0x20, r 0xF8 give 0xF800 | 0x0100 | 0x0002 = 0xF902.
inline uint16_t rgb565FromBytes(uint8_t b, uint8_t g, uint8_t r) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// The kept picture goes first, then the factory, then COM itself, because no interface may be used
// after CoUninitialize. That call pairs with the CoInitializeEx of ensureFactory, so it runs only
// when a factory is held.
void releaseImaging(Image& image) {
    if (image.sourceImage != nullptr) image.sourceImage->Release();
    image.sourceImage = nullptr;
    if (image.imagingFactory != nullptr) {
        image.imagingFactory->Release();
        image.imagingFactory = nullptr;
        CoUninitialize();
    }
}

// Installed before the program runs, so every Image with a factory gives it back when it ends.
const bool imagingReleaseInstalled = (releaseImageImaging = releaseImaging, true);

// The factory of this Image, made on the calling thread the first time it is needed.
bool ensureFactory(Image& image) {
    if (image.imagingFactory != nullptr) return true;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
    void* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IImagingFactory, &factory))) {
        // Without a factory releaseImaging would not undo the initialisation, so it is undone
        // here.
        CoUninitialize();
        return false;
    }
    image.imagingFactory = static_cast<IImagingFactory*>(factory);
    return true;
}

// Routes A and B: a bitmap of picture at (decodeWidth x decodeHeight), and its window
// converted into pixels (and, with alpha, the alpha plane).
bool copyThroughBitmap(Image& image, IImage* picture, int decodeWidth, int decodeHeight,
                       const RECT& window, bool withAlpha) {
    // The whole picture is scaled to the decode size, but only the window is locked. The caller
    // must already have grown pixels, and alpha when withAlpha, to the window's size.
    IBitmapImage* bitmap = nullptr;
    const PixelFormatID format = withAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    const InterpolationHint hint =
        withAlpha ? InterpolationHintDefault : InterpolationHintAveraging;
    if (FAILED(image.imagingFactory->CreateBitmapFromImage(picture, static_cast<UINT>(decodeWidth),
                                                           static_cast<UINT>(decodeHeight), format,
                                                           hint, &bitmap))) {
        return false;
    }
    BitmapData data{};
    if (FAILED(bitmap->LockBits(&window, ImageLockModeRead, PixelFormatDontCare, &data))) {
        bitmap->Release();
        return false;
    }
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    uint16_t* out = image.pixels;
    const auto* scan0 = static_cast<const uint8_t*>(data.Scan0);
    if (withAlpha) {
        // Alpha 0 to 255 becomes a level of 0 to 32, the range the row loops take: 255 gives 256
        // >> 3 = 32, 128 gives 16, and anything below 7 gives 0.
        uint8_t* alphaOut = image.alpha;
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = scan0 + static_cast<ptrdiff_t>(y) * data.Stride;
            for (int x = 0; x < w; ++x, p += 4) {
                *out++ = rgb565FromBytes(p[0], p[1], p[2]);
                *alphaOut++ = static_cast<uint8_t>((p[3] + 1) >> 3);
            }
        }
    } else {
        // Each row starts at its own multiple of Stride, which may include padding, while the
        // output is packed without gaps.
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = scan0 + static_cast<ptrdiff_t>(y) * data.Stride;
            for (int x = 0; x < w; ++x, p += 3) *out++ = rgb565FromBytes(p[0], p[1], p[2]);
        }
    }
    bitmap->UnlockBits(&data);
    bitmap->Release();
    return true;
}

// Route C: the picture drawn at its own size into a 24-bit DIB section, rows bottom-up.
bool copyThroughDib(Image& image, IImage* picture, int w, int h) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) {
        DeleteDC(dc);
        return false;
    }
    // The old bitmap is remembered because a bitmap still selected into a DC cannot be deleted; it
    // is selected back before DeleteObject.
    HGDIOBJ previous = SelectObject(dc, dib);
    RECT whole{0, 0, w, h};
    bool ok = previous != nullptr && SUCCEEDED(picture->Draw(dc, &whole, nullptr));
    if (ok) {
        // DIB rows are padded to four bytes: a width of 5 takes 15 bytes of colour and 16 of
        // storage.
        const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
        uint16_t* out = image.pixels;
        // The positive biHeight makes the section bottom-up, so image row i is read from stored
        // row h - 1 - i.
        for (int i = 0; i < h; ++i) {
            const uint8_t* p =
                static_cast<const uint8_t*>(bits) + rowBytes * static_cast<size_t>(h - 1 - i);
            for (int x = 0; x < w; ++x, p += 3) *out++ = rgb565FromBytes(p[0], p[1], p[2]);
        }
    }
    if (previous != nullptr) SelectObject(dc, previous);
    DeleteObject(dib);
    DeleteDC(dc);
    return ok;
}

// Copies the back buffer as it stands, with rows taken as packed 16-bit pixels. A missing buffer,
// or one smaller than its stated size needs, fails before the image is changed.
bool snapshot(Image& image, const FrameBuffer& fb) {
    uint32_t bytes = 0;
    if (fb.backBuffer == nullptr || !pixelBlockBytes(fb.width, fb.height, 2, bytes) ||
        static_cast<int64_t>(bytes) > fb.backBufferBytes) {
        return false;
    }
    image.width = fb.width;
    image.height = fb.height;
    if (!image.growPixels(bytes)) return false;
    std::memcpy(image.pixels, fb.backBuffer, bytes);
    return true;
}

void dropKeptPicture(Image& image) {
    if (image.sourceImage != nullptr) image.sourceImage->Release();
    image.sourceImage = nullptr;
}
} // namespace

// Tries the full box height first and falls back to the full width when the result is too wide or
// mulDiv fails. For 640x480 in a 240x320 box the width would be 427, so the result is 240x180. A
// very flat picture can come out with height 0, which load rejects through pixelBlockBytes.
void fitIntoBox(int boxWidth, int boxHeight, int& width, int& height) {
    const int w = mulDiv(width, boxHeight, height);
    if (w >= 0 && w <= boxWidth) {
        width = w;
        height = boxHeight;
    } else {
        const int h = mulDiv(height, boxWidth, width);
        width = boxWidth;
        height = h;
    }
}

// A null path means a snapshot of the back buffer. Otherwise the picture is opened, its target
// size worked out by fitMode, the memory grown to that size, and one of the three routes fills it.
bool Image::load(const FrameBuffer& fb, const char16_t* path, int fitMode, int boxWidth,
                 int boxHeight, bool keepSource) {
    if (path == nullptr) return snapshot(*this, fb);
    width = 0;
    height = 0;
    alphaBytes = 0;
    // Only a load that keeps its source replaces the kept picture; other loads leave the earlier
    // one in place.
    if (keepSource) dropKeptPicture(*this);
    if (!ensureFactory(*this)) return false;

    IImage* picture = nullptr;
    if (FAILED(imagingFactory->CreateImageFromFile(path, &picture))) return false;
    if (keepSource) sourceImage = picture;
    IImage* thumbnail = nullptr;
    // Settles the single reference to picture on each way out: a successful load with keepSource
    // leaves it to sourceImage, otherwise it is released and sourceImage cleared so that it does
    // not dangle. The thumbnail is released either way, after the conversion passed as the
    // argument has finished with it.
    auto finish = [&](bool result) {
        if (thumbnail != nullptr) thumbnail->Release();
        if (!keepSource || !result) {
            picture->Release();
            if (keepSource) sourceImage = nullptr;
        }
        return result;
    };

    ImageInfo info{};
    if (FAILED(picture->GetImageInfo(&info))) return finish(false);
    const int ownWidth = static_cast<int>(info.Width);
    const int ownHeight = static_cast<int>(info.Height);
    if (ownWidth <= 0 || ownHeight <= 0) return finish(false);

    // A 0x0 box stands for the screen, with its sides swapped in the sideways orientations: a
    // 240x320 frame buffer gives a 320x240 box.
    if (boxWidth == 0 && boxHeight == 0) {
        const int orientation = currentDisplayOrientation();
        const bool upright = orientation == 0 || orientation == 2;
        boxWidth = upright ? fb.width : fb.height;
        boxHeight = upright ? fb.height : fb.width;
    }

    int w = ownWidth, h = ownHeight;
    bool scaled = false;
    IImage* converted = picture;
    // Fits only when a side exceeds the box's shorter side, but the fit may then enlarge: in a
    // 240x320 box, 200x100 stays as it is, while 100x300 becomes 107x320.
    if (fitMode == 3) {
        const int shorter = std::min(boxWidth, boxHeight);
        if (ownWidth > shorter || ownHeight > shorter) {
            fitIntoBox(boxWidth, boxHeight, w, h);
            scaled = true;
        }
    } else if (fitMode == 2) {
        const int longer = std::max(boxWidth, boxHeight);
        // Both sides must exceed the box's longer side, so this mode only shrinks. The side set to
        // that length depends on the box's shape, and the other is rounded down: 1600x1200 for a
        // 320x240 box becomes 426x320.
        if (ownWidth > longer && ownHeight > longer) {
            if (boxWidth > boxHeight || (boxWidth == boxHeight && ownWidth >= ownHeight)) {
                h = longer;
                w = static_cast<int>(static_cast<int64_t>(ownWidth) * longer / ownHeight);
            } else {
                w = longer;
                h = static_cast<int>(static_cast<int64_t>(ownHeight) * longer / ownWidth);
            }
            // A very long, narrow picture can round down to nothing: 400x200000 at height 320 has
            // width 0.
            if (w <= 0 || h <= 0) return finish(false);
            // info is filled again from the thumbnail, so the alpha test below looks at the
            // picture that is really converted.
            if (FAILED(picture->GetThumbnail(static_cast<UINT>(w), static_cast<UINT>(h),
                                             &thumbnail)) ||
                FAILED(thumbnail->GetImageInfo(&info))) {
                return finish(false);
            }
            converted = thumbnail;
        }
    }

    uint32_t pixelCount = 0, bytes = 0;
    if (!pixelBlockBytes(w, h, 2, bytes) || !pixelBlockBytes(w, h, 1, pixelCount)) {
        return finish(false);
    }
    width = w;
    height = h;
    if (!growPixels(bytes)) return finish(false);

    const RECT window{0, 0, w, h};
    // Alpha is tested before scaled because only the bitmap route fills the alpha plane, and it
    // scales as well.
    if ((info.PixelFormat & PixelFormatAlpha) != 0) {
        if (!growAlpha(pixelCount)) return finish(false);
        return finish(copyThroughBitmap(*this, converted, w, h, window, true));
    }
    // scaled is set by mode 3 alone; a mode 2 thumbnail already has its final size and is drawn
    // through the DIB.
    if (scaled) return finish(copyThroughBitmap(*this, converted, w, h, window, false));
    return finish(copyThroughDib(*this, converted, w, h));
}

// a x b is the size of the whole picture as seen in the view, and the offsets place it there,
// negative ones scrolling it left or up. The visible part is cut out in view terms, then carried
// over to the picture's own axes; the pixels themselves are not turned.
bool Image::renderSource(const FrameBuffer&, const Image& source, int a, int b, int offsetX,
                         int offsetY, int viewWidth, int viewHeight, int orientation) {
    width = 0;
    height = 0;
    alphaBytes = 0;
    if (source.sourceImage == nullptr || a <= 0 || b <= 0) return false;
    // A picture that begins inside the view is taken at its full width, whatever the view's width.
    if (offsetX > 0) {
        viewWidth = a;
        offsetX = 0;
    }
    if (offsetY > 0) {
        viewHeight = b;
        offsetY = 0;
    }
    const int64_t x = -static_cast<int64_t>(offsetX);
    const int64_t y = -static_cast<int64_t>(offsetY);
    // Clips the window to what is left of the picture: with a = 800 and a view 240 wide, offset
    // -100 gives 240 columns, -700 gives 100, and -800 gives none and fails.
    const int64_t m = std::min<int64_t>(viewWidth, a - x);
    const int64_t n = std::min<int64_t>(viewHeight, b - y);
    if (m <= 0 || n <= 0) return false;

    int decodeWidth = a, decodeHeight = b;
    int64_t left = x, top = y, ww = m, wh = n;
    // Orientations 1 and 4 swap the axes. With a x b = 800x600 and a 240x320 window at (100, 50),
    // case 1 decodes at 600x800 and takes 320x240 at (50, 460), while case 2 keeps the axes and
    // starts at (460, 230).
    switch (orientation) {
    case 1:
        decodeWidth = b;
        decodeHeight = a;
        left = y;
        top = a - m - x;
        ww = n;
        wh = m;
        break;
    case 2:
        left = a - m - x;
        top = b - n - y;
        break;
    case 4:
        decodeWidth = b;
        decodeHeight = a;
        left = b - n - y;
        top = x;
        ww = n;
        wh = m;
        break;
    default:
        break;
    }
    if (left < 0 || top < 0 || left + ww > decodeWidth || top + wh > decodeHeight) return false;

    if (!ensureFactory(*this)) return false;
    uint32_t bytes = 0, pixelCount = 0;
    if (!pixelBlockBytes(ww, wh, 2, bytes) || !pixelBlockBytes(ww, wh, 1, pixelCount)) return false;
    if (!growPixels(bytes)) return false;
    const RECT window{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + ww),
                      static_cast<LONG>(top + wh)};
    // Follows what the source image holds, not the format of its picture.
    const bool withAlpha = source.alphaBytes != 0;
    if (withAlpha) {
        if (!growAlpha(pixelCount)) return false;
        alphaBytes = 0; // set again only on success
    }
    if (!copyThroughBitmap(*this, source.sourceImage, decodeWidth, decodeHeight, window,
                           withAlpha)) {
        return false;
    }
    if (withAlpha) alphaBytes = pixelCount;
    // The size is set last, so a failed render leaves an image of 0x0.
    width = static_cast<int32_t>(ww);
    height = static_cast<int32_t>(wh);
    return true;
}
