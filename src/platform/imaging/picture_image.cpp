// The picture image: a picture file's bytes, decoded on demand to the size each call wants;
// and the drawing of any of our images into a DIB section.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/imaging/exif.h"
#include "platform/imaging/imaging_objects.h"
#include "platform/imaging/orientation.h"

// Loads encoded pictures into shared, reference-counted storage and turns them into pixels when a
// caller draws or asks for a thumbnail. The loaders hand a malloc'd block to makeEncodedPicture,
// which owns it from then on and fixes the size and orientation later decodes work with. Drawing
// goes from Draw through drawIntoDc, which clips the destination, to renderImage, which either
// decodes the picture or scales a bitmap's rows. The scaled rows land directly in the DIB section
// or pass through DibRowSink to be mixed in. GetThumbnail bypasses the drawing and decodes
// straight into a new bitmap.
EncodedPicture::~EncodedPicture() {
    std::free(bytes);
}

// Ownership of bytes moves in steps: until made exists the block must be freed by hand, and once
// made->bytes is set, deleting made frees it. A caller therefore never frees bytes after this
// call, whatever it returns. On failure picture is left empty.
HRESULT makeEncodedPicture(uint8_t* bytes, size_t size, bool upright, PictureRef& picture) {
    picture.reset();
    auto* made = new (std::nothrow) EncodedPicture();
    if (made == nullptr) {
        std::free(bytes);
        return E_OUTOFMEMORY;
    }
    made->bytes = bytes;
    made->size = size;
    HRESULT hr = readPictureHeader(bytes, size, made->header);
    if (FAILED(hr)) {
        delete made;
        return hr;
    }
    // Comes after the header is read because orientHeader swaps the width and height found there.
    // A JPEG stored as 4000 x 3000 with orientation 6 is 3000 x 4000 from here on, for imageSize,
    // GetImageInfo and the decodes alike.
    if (upright && made->header.format == PictureFormat::Jpeg)
        orientHeader(made->header, readExifOrientation(bytes, size));
    try {
        picture.reset(made);
    } catch (...) {
        return E_OUTOFMEMORY; // reset deletes made when it cannot take it
    }
    return S_OK;
}

// Reads from the stream's current position, not from its start, and leaves bytes null and size 0
// on failure. On success the caller owns the block, which is what makeEncodedPicture takes over.
HRESULT readWholeStream(IStream* stream, uint8_t*& bytes, size_t& size) {
    bytes = nullptr;
    size = 0;
    if (stream == nullptr) return E_INVALIDARG;
    STATSTG stat{};
    ULARGE_INTEGER here{};
    LARGE_INTEGER none{};
    if (FAILED(stream->Stat(&stat, 0)) || FAILED(stream->Seek(none, STREAM_SEEK_CUR, &here))) {
        return E_FAIL;
    }
    // The subtraction below is unsigned: a position past the end would wrap round to an enormous
    // length.
    if (here.QuadPart > stat.cbSize.QuadPart) return E_FAIL;
    const uint64_t left = stat.cbSize.QuadPart - here.QuadPart;
    // IStream::Read takes a 32-bit count, so a longer remainder could not be asked for in the
    // single call below.
    if (!decodeMemoryAllowed(left) || left > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    // malloc(0) may return null, which would look like a lack of memory; one byte keeps an empty
    // stream a success here, leaving the header reader to judge it.
    auto* block = static_cast<uint8_t*>(std::malloc(left == 0 ? 1 : static_cast<size_t>(left)));
    if (block == nullptr) return E_OUTOFMEMORY;
    ULONG read = 0;
    // A read can succeed and still deliver fewer bytes than asked for, so the count is checked as
    // well as the result.
    if (FAILED(stream->Read(block, static_cast<ULONG>(left), &read)) || read != left) {
        std::free(block);
        return E_FAIL;
    }
    bytes = block;
    size = static_cast<size_t>(left);
    return S_OK;
}

HRESULT readWholeFile(const WCHAR* path, uint8_t*& bytes, size_t& size) {
    bytes = nullptr;
    size = 0;
    if (path == nullptr) return E_INVALIDARG;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const uint64_t total = (static_cast<uint64_t>(high) << 32) | low;
    HRESULT hr = S_OK;
    uint8_t* block = nullptr;
    // 0xFFFFFFFF can also be the real low half of a large size, so the low word alone does not
    // prove failure and the last error is consulted.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS && high == 0) {
        hr = E_FAIL;
    } else if (!decodeMemoryAllowed(total) || total > 0xFFFFFFFFu) {
        hr = E_OUTOFMEMORY;
    } else {
        block = static_cast<uint8_t*>(std::malloc(total == 0 ? 1 : static_cast<size_t>(total)));
        if (block == nullptr) hr = E_OUTOFMEMORY;
    }
    uint64_t done = 0;
    // ReadFile may return less than it was asked for, so the loop goes on from done until total is
    // reached. Each request is at most 1 GiB, which fits a DWORD. A successful read of 0 bytes
    // means the file ended early; without that test the loop would never finish.
    while (SUCCEEDED(hr) && done < total) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(total - done, 1u << 30));
        if (!ReadFile(file, block + done, want, &got, nullptr) || got == 0) {
            hr = E_FAIL;
            break;
        }
        done += got;
    }
    // Success and failure both pass through here, so the handle is closed once. On failure block
    // may still be null, which free accepts.
    CloseHandle(file);
    if (FAILED(hr)) {
        std::free(block);
        return hr;
    }
    bytes = block;
    size = static_cast<size_t>(total);
    return S_OK;
}

int bytesPerPixelOf(PixelFormatID format) {
    if (format == PixelFormat24bppRGB) return 3;
    if (format == PixelFormat32bppARGB) return 4;
    return 0;
}

GUID rawFormatOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg:
        return ImageFormatJPEG;
    case PictureFormat::Png:
        return ImageFormatPNG;
    case PictureFormat::Gif:
        return ImageFormatGIF;
    case PictureFormat::Bmp:
        return ImageFormatBMP;
    case PictureFormat::Unknown:
        break;
    }
    return ImageFormatMemoryBMP;
}

namespace {
// The bitmap selected into a memory context, as the drawing sees it.
struct DibSurface {
    uint8_t* topRow = nullptr; // the picture's top row
    ptrdiff_t rowStep = 0;     // bytes from one row to the one below (negative bottom-up)
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool green6 = false; // 16 bits as 5-6-5 rather than 5-5-5
};

// GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
// returns a smaller size, so the comparison turns those away. The surface is normalised so that
// callers can walk downwards whichever way the rows are stored: with 10 rows of 32 bytes
// bottom-up, topRow is bits + 288 and rowStep is -32.
bool dibSurfaceOfDc(HDC dc, DibSurface& surface) {
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION dib{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib) return false;
    const BITMAP& bm = dib.dsBm;
    if (bm.bmBits == nullptr || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    if (bm.bmBitsPixel != 16 && bm.bmBitsPixel != 24 && bm.bmBitsPixel != 32) return false;
    const ptrdiff_t row = bm.bmWidthBytes;
    auto* bits = static_cast<uint8_t*>(bm.bmBits);
    const bool bottomUp = dib.dsBmih.biHeight > 0;
    surface.width = bm.bmWidth;
    surface.height = bm.bmHeight;
    surface.bitsPerPixel = bm.bmBitsPixel;
    surface.topRow = bottomUp ? bits + row * (bm.bmHeight - 1) : bits;
    surface.rowStep = bottomUp ? -row : row;
    surface.green6 = bm.bmBitsPixel == 16 && dib.dsBmih.biCompression == BI_BITFIELDS &&
                     dib.dsBitfields[1] == 0x07E0;
    return true;
}

void fillInfo(ImageInfo* info, const GUID& raw, int width, int height, bool alpha) {
    std::memset(info, 0, sizeof *info);
    info->RawDataFormat = raw;
    info->PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    info->Width = static_cast<UINT>(width);
    info->Height = static_cast<UINT>(height);
    info->TileWidth = static_cast<UINT>(width);
    info->TileHeight = 1;
    info->Xdpi = 96;
    info->Ydpi = 96;
    info->Flags = alpha ? ImageFlagsHasAlpha : 0;
}

// Rows of a bitmap's own pixels.
class BitmapRows final : public RowSource {
  public:
    // Keeps a reference, so the bitmap must outlive the rows, and its pixels must already be
    // there: renderImage calls materialise before building one.
    explicit BitmapRows(const BitmapImage& bitmap) : bitmap_(bitmap) {}
    const uint8_t* nextRow() override {
        if (next_ >= bitmap_.height()) return nullptr;
        return bitmap_.pixels() + bitmap_.stride() * next_++;
    }

  private:
    const BitmapImage& bitmap_;
    int next_ = 0;
};

// Takes scaled rows (B, G, R, A) and lays them over the rows of a DIB section, mixed by
// their alpha; the DIB keeps its 16 (5-5-5 or 5-6-5), 24 or 32 bits per pixel.
class DibRowSink final : public RowSink {
  public:
    // row is the caller's buffer of width x 4 bytes and must outlive the sink. x and y place the
    // window's top-left corner in the DIB.
    DibRowSink(const DibSurface& dib, int x, int y, int width, uint8_t* row)
        : dib_(dib), x_(x), y_(y), width_(width), row_(row) {}
    // Every row is scaled into the same buffer. That works because rowDone has mixed a row into
    // the DIB before the next one overwrites it.
    uint8_t* rowAt(int) override { return row_; }
    bool rowDone(int y) override {
        uint8_t* out = dib_.topRow + dib_.rowStep * (y_ + y);
        const uint8_t* p = row_;
        // With 24 or 32 bits the colour bytes are mixed in place; the fourth byte of a 32-bit
        // pixel is left as it was.
        if (dib_.bitsPerPixel != 16) {
            const int step = dib_.bitsPerPixel / 8;
            out += step * x_;
            for (int i = 0; i < width_; ++i, p += 4, out += step) {
                const unsigned a = p[3];
                for (int c = 0; c < 3; ++c) out[c] = mix(p[c], out[c], a);
            }
            return true;
        }
        out += 2 * x_;
        const unsigned greenBits = dib_.green6 ? 6 : 5;
        const unsigned redShift = dib_.green6 ? 11 : 10;
        const unsigned greenMask = (1u << greenBits) - 1;
        for (int i = 0; i < width_; ++i, p += 4, out += 2) {
            const unsigned a = p[3];
            // The old pixel is widened to 8 bits per channel with zero low bits, mixed, then cut
            // back by the same shifts. Under alpha 0 it therefore survives unchanged: a blue of 31
            // becomes 248, stays 248 and returns to 31.
            const unsigned old = static_cast<unsigned>(out[0] | (out[1] << 8));
            const unsigned ob = (old & 0x1F) << 3;
            const unsigned og = ((old >> 5) & greenMask) << (8 - greenBits);
            const unsigned orr = ((old >> redShift) & 0x1F) << 3;
            const unsigned b = mix(p[0], ob, a), g = mix(p[1], og, a), r = mix(p[2], orr, a);
            // For an opaque 5-6-5 pixel with r 255, g 128 and b 0 this gives 31 << 11 | 32 << 5 |
            // 0 = 0xFC00, stored low byte first.
            const unsigned v = ((r >> 3) << redShift) | ((g >> (8 - greenBits)) << 5) | (b >> 3);
            out[0] = static_cast<uint8_t>(v);
            out[1] = static_cast<uint8_t>(v >> 8);
        }
        return true;
    }

  private:
    // Source colours are not premultiplied. The weights add up to 255, so the result cannot exceed
    // a byte, and 127 rounds to nearest: source 200 over 100 at alpha 128 is (25600 + 12700 + 127)
    // / 255 = 150. Alpha 255 gives exactly the source and alpha 0 exactly what lies below.
    static uint8_t mix(unsigned source, unsigned below, unsigned alpha) {
        return static_cast<uint8_t>((source * alpha + below * (255 - alpha) + 127) / 255);
    }

    DibSurface dib_;
    int x_, y_, width_;
    uint8_t* row_;
};

// The picture is scaled to the whole destination rectangle, but only the part inside the DIB is
// produced. Drawing to x from -10 to 90 on a DIB 50 wide gives targetWidth 100, left 10 and width
// 50, so clipping never changes the scale.
HRESULT drawIntoDc(IImage* image, HDC dc, const RECT* dstRect, const RECT* srcRect) {
    int width = 0, height = 0;
    bool alpha = false;
    if (!imageSize(image, width, height, alpha)) return E_INVALIDARG;
    if (srcRect != nullptr && (srcRect->left != 0 || srcRect->top != 0 || srcRect->right != width ||
                               srcRect->bottom != height)) {
        return E_NOTIMPL; // only whole pictures are drawn
    }
    DibSurface dib;
    if (dstRect == nullptr || !dibSurfaceOfDc(dc, dib)) return E_INVALIDARG;
    // Taken in 64 bits because the difference of two LONGs can overflow a LONG. Empty and reversed
    // rectangles are refused by the same check.
    const int64_t dw = static_cast<int64_t>(dstRect->right) - dstRect->left;
    const int64_t dh = static_cast<int64_t>(dstRect->bottom) - dstRect->top;
    if (dw <= 0 || dh <= 0 || dw > maxScaleSide || dh > maxScaleSide) return E_INVALIDARG;
    const int x0 = std::max<LONG>(dstRect->left, 0), y0 = std::max<LONG>(dstRect->top, 0);
    const int x1 = std::min<LONG>(dstRect->right, dib.width);
    const int y1 = std::min<LONG>(dstRect->bottom, dib.height);
    // A rectangle wholly outside the DIB is a success with nothing to do, and nothing is decoded
    // for it.
    if (x0 >= x1 || y0 >= y1) return S_OK;

    ScaleTarget target;
    target.targetWidth = static_cast<int>(dw);
    target.targetHeight = static_cast<int>(dh);
    target.left = x0 - dstRect->left;
    target.top = y0 - dstRect->top;
    target.width = x1 - x0;
    target.height = y1 - y0;
    // With three bytes per pixel on both sides and nothing to mix, no row buffer is needed. A
    // bottom-up DIB works too, through its negative rowStep.
    if (dib.bitsPerPixel == 24 && !alpha) {
        // Straight into the bitmap's rows.
        target.channels = 3;
        target.topRow = dib.topRow + dib.rowStep * y0 + 3 * static_cast<ptrdiff_t>(x0);
        target.rowStep = dib.rowStep;
        return renderImage(image, target);
    }
    auto* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(target.width) * 4));
    if (row == nullptr) return E_OUTOFMEMORY;
    DibRowSink sink(dib, x0, y0, target.width, row);
    target.channels = 4;
    target.sink = &sink;
    HRESULT hr = renderImage(image, target);
    std::free(row);
    return hr;
}
} // namespace

HRESULT PictureImage::QueryInterface(REFIID iid, void** object) {
    return queryOneInterface<IImage>(this, iid, IID_IImage, object);
}

// The count is kept in a local because the object no longer exists after delete.
ULONG PictureImage::Release() {
    ULONG left = references_.release();
    if (left == 0) delete this;
    return left;
}

HRESULT PictureImage::GetImageInfo(ImageInfo* info) {
    if (info == nullptr) return E_INVALIDARG;
    const PictureHeader& h = picture_->header;
    fillInfo(info, rawFormatOf(h.format), h.width, h.height, h.hasAlpha);
    return S_OK;
}

// Exceptions must not cross a COM call, so whatever is thrown during the decode comes back as an
// HRESULT.
HRESULT PictureImage::Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) {
    try {
        return drawIntoDc(this, dc, dstRect, srcRect);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Fills exactly width x height without keeping the picture's proportions; a caller that wants them
// must ask for a matching size. The result is independent of this image and starts with the
// caller's reference. *thumbnail stays null on failure.
HRESULT PictureImage::GetThumbnail(UINT width, UINT height, IImage** thumbnail) {
    if (thumbnail == nullptr) return E_POINTER;
    *thumbnail = nullptr;
    if (width == 0 || height == 0 || width > maxScaleSide || height > maxScaleSide) {
        return E_INVALIDARG;
    }
    const PictureHeader& h = picture_->header;
    const PixelFormatID format = h.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    const int w = static_cast<int>(width), hh = static_cast<int>(height);
    // The cast makes the whole product 64-bit. Four bytes a pixel are counted even for the 24-bit
    // format, so the check errs on the high side.
    if (!decodeMemoryAllowed(static_cast<uint64_t>(w) * hh * 4)) return E_OUTOFMEMORY;
    BitmapImage* bitmap = BitmapImage::create(w, hh, format);
    if (bitmap == nullptr) return E_OUTOFMEMORY;

    ScaleTarget target;
    target.topRow = bitmap->pixels();
    target.rowStep = bitmap->stride();
    target.channels = bytesPerPixelOf(format);
    target.targetWidth = target.width = w;
    target.targetHeight = target.height = hh;

    HRESULT hr = E_FAIL;
    bool done = false;
    try {
        // A JPEG's embedded thumbnail serves when it covers the size asked for and has the
        // picture's shape (within 2 %). It is stored as the picture is, so it is shown
        // turned as the picture is.
        size_t offset = 0, length = 0;
        PictureHeader small;
        if (h.format == PictureFormat::Jpeg &&
            findExifThumbnail(picture_->bytes, picture_->size, offset, length) &&
            SUCCEEDED(readPictureHeader(picture_->bytes + offset, length, small))) {
            const uint8_t* bytes = picture_->bytes + offset;
            // The picture's orientation is applied, not one read from the thumbnail, so that both
            // sizes compared below are upright: a 160 x 120 thumbnail under orientation 6 counts
            // as 120 x 160.
            orientHeader(small, h.orientation);
            if (small.width >= w && small.height >= hh) {
                // Shapes are compared by cross-multiplying, without division. For a 6000 x 4000
                // picture a 160 x 120 thumbnail gives a = 640000 and b = 720000; the difference
                // times 50 is 4000000, above 720000, so it is passed over. For a 4000 x 3000
                // picture both products are 480000 and it is used.
                const int64_t a = static_cast<int64_t>(small.width) * h.height;
                const int64_t b = static_cast<int64_t>(small.height) * h.width;
                if ((a > b ? a - b : b - a) * 50 <= std::max(a, b)) {
                    hr = decodePicture(bytes, length, small, target);
                    if (SUCCEEDED(hr)) {
                        done = true;
                        currentDecodeReport().embeddedThumbnail = true;
                    }
                }
            }
        }
        // Also reached when the embedded thumbnail failed to decode: the full picture is then
        // decoded into the same target, over whatever the attempt left there.
        if (!done) hr = decodePicture(picture_->bytes, picture_->size, h, target);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        bitmap->Release();
        return hr;
    }
    *thumbnail = static_cast<IImage*>(bitmap);
    return S_OK;
}

// Answers from stored fields alone, so a deferred bitmap is not decoded for it. A null image fails
// both casts and gives false, with the outputs untouched.
bool imageSize(IImage* image, int& width, int& height, bool& hasAlpha) {
    if (auto* picture = dynamic_cast<PictureImage*>(image)) {
        const PictureHeader& h = picture->picture()->header;
        width = h.width;
        height = h.height;
        hasAlpha = h.hasAlpha;
        return true;
    }
    if (auto* bitmap = dynamic_cast<BitmapImage*>(image)) {
        width = bitmap->width();
        height = bitmap->height();
        hasAlpha = bitmap->format() == PixelFormat32bppARGB;
        return true;
    }
    return false;
}

// A picture is decoded from its encoded bytes at every call, with no pixels kept between calls. A
// bitmap is scaled from the pixels it holds.
HRESULT renderImage(IImage* image, const ScaleTarget& target) {
    if (auto* picture = dynamic_cast<PictureImage*>(image)) {
        const EncodedPicture& p = *picture->picture();
        return decodePicture(p.bytes, p.size, p.header, target);
    }
    if (auto* bitmap = dynamic_cast<BitmapImage*>(image)) {
        // A deferred bitmap has to be decoded before BitmapRows reads its pixels; a failure here
        // ends the call with nothing written to target.
        HRESULT hr = bitmap->materialise();
        if (FAILED(hr)) return hr;
        BitmapRows rows(*bitmap);
        SourceLayout layout;
        layout.width = bitmap->width();
        layout.height = bitmap->height();
        layout.channels = bytesPerPixelOf(bitmap->format());
        layout.hasAlpha = layout.channels == 4;
        return scaleRows(rows, layout, target);
    }
    return E_INVALIDARG;
}

HRESULT BitmapImage::Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) {
    try {
        // The cast picks the IImage side of an object that also implements IBitmapImage; imageSize
        // and renderImage find the bitmap again by dynamic_cast.
        return drawIntoDc(static_cast<IImage*>(this), dc, dstRect, srcRect);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
