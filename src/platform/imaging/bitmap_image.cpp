// The bitmap image: pixels in the 24-bit RGB or 32-bit ARGB format, rows 4-byte aligned; or,
// made from a picture, a promise of them: locking a part of it decodes just that part of the
// picture scaled to the bitmap's size, so a large scaled picture never exists whole.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/imaging/imaging_objects.h"

namespace {
// Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) with the low
// two bits cleared is 16. The product is taken in 64 bits so that wide rows do not overflow.
ptrdiff_t alignedStride(int width, int bytesPerPixel) {
    return static_cast<ptrdiff_t>((static_cast<uint64_t>(width) * bytesPerPixel + 3) &
                                  ~uint64_t{3});
}
} // namespace

// Makes a bitmap that owns zeroed pixels from the start. Null stands for a format without a pixel
// size, a side out of range and a lack of memory alike.
BitmapImage* BitmapImage::create(int width, int height, PixelFormatID format) {
    const int bpp = bytesPerPixelOf(format);
    if (bpp == 0 || width <= 0 || height <= 0 || width > maxScaleSide || height > maxScaleSide) {
        return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(alignedStride(width, bpp)) * height;
    // The second test matters where size_t is 32 bits, since the cast below would cut the size
    // short.
    if (!decodeMemoryAllowed(bytes) || bytes > SIZE_MAX) return nullptr;
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (pixels == nullptr) return nullptr;
    auto* bitmap = new (std::nothrow) BitmapImage();
    if (bitmap == nullptr) {
        std::free(pixels);
        return nullptr;
    }
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->format_ = format;
    bitmap->stride_ = alignedStride(width, bpp);
    bitmap->pixels_ = pixels;
    return bitmap;
}

// Keeps the encoded picture and allocates no pixels, so memory is checked only when a part is
// locked or the whole is materialised. Each factory fills just one of pixels_ and deferred_, and
// the other methods tell the two states apart by pixels_.
BitmapImage* BitmapImage::createDeferred(PictureRef picture, int width, int height,
                                         PixelFormatID format) {
    const int bpp = bytesPerPixelOf(format);
    if (bpp == 0 || !picture || width <= 0 || height <= 0 || width > maxScaleSide ||
        height > maxScaleSide) {
        return nullptr;
    }
    auto* bitmap = new (std::nothrow) BitmapImage();
    if (bitmap == nullptr) return nullptr;
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->format_ = format;
    bitmap->stride_ = alignedStride(width, bpp);
    bitmap->deferred_ = std::move(picture);
    return bitmap;
}

// Either pointer may be null, which free accepts. A block still locked is released here too, so
// its Scan0 must not outlive the bitmap.
BitmapImage::~BitmapImage() {
    std::free(pixels_);
    std::free(lockedBlock_);
}

HRESULT BitmapImage::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered with the IImage pointer, so that repeated queries give the same
    // address, as COM needs to compare objects.
    if (iid == IID_IUnknown || iid == IID_IImage) {
        AddRef();
        *object = static_cast<IImage*>(this);
        return S_OK;
    }
    if (iid == IID_IBitmapImage) {
        AddRef();
        *object = static_cast<IBitmapImage*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG BitmapImage::Release() {
    ULONG left = references_.release();
    if (left == 0) delete this;
    return left;
}

HRESULT BitmapImage::GetPixelFormatID(PixelFormatID* format) {
    if (format == nullptr) return E_INVALIDARG;
    *format = format_;
    return S_OK;
}

// Decodes the whole picture at the bitmap's size and turns a deferred bitmap into an ordinary one.
// Calling it again does nothing.
HRESULT BitmapImage::materialise() {
    if (pixels_ != nullptr) return S_OK;
    if (!deferred_) return E_FAIL;
    const uint64_t bytes = static_cast<uint64_t>(stride_) * height_;
    if (!decodeMemoryAllowed(bytes) || bytes > SIZE_MAX) return E_OUTOFMEMORY;
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (pixels == nullptr) return E_OUTOFMEMORY;
    ScaleTarget target;
    target.topRow = pixels;
    target.rowStep = stride_;
    target.channels = bytesPerPixelOf(format_);
    // The window is the full target, with left and top at their default 0.
    target.targetWidth = target.width = width_;
    target.targetHeight = target.height = height_;
    const EncodedPicture& p = *deferred_;
    HRESULT hr = decodePicture(p.bytes, p.size, p.header, target);
    if (FAILED(hr)) {
        std::free(pixels);
        return hr;
    }
    // The picture is let go only after a successful decode, so a failed call leaves the bitmap
    // deferred and it can be tried again.
    pixels_ = pixels;
    deferred_.reset();
    return S_OK;
}

// Gives read access to a rectangle in the bitmap's own format. Existing pixels are pointed at
// directly; a deferred bitmap gets a temporary block that lives until UnlockBits.
HRESULT BitmapImage::LockBits(const RECT* rect, UINT flags, PixelFormatID format,
                              BitmapData* data) {
    if (data == nullptr) return E_INVALIDARG;
    // Write access is refused, also together with read, because changes to a temporary block would
    // be lost.
    if ((flags & ImageLockModeRead) == 0 || (flags & ImageLockModeWrite) != 0) return E_NOTIMPL;
    if (format != PixelFormatDontCare && format != format_) return E_NOTIMPL;
    // One lock at a time: there is a single lockedBlock_ to remember.
    if (locked_) return E_FAIL;
    RECT whole{0, 0, width_, height_};
    const RECT r = rect != nullptr ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > width_ || r.bottom > height_ || r.left >= r.right ||
        r.top >= r.bottom) {
        return E_INVALIDARG;
    }
    const int bpp = bytesPerPixelOf(format_);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::memset(data, 0, sizeof *data);
    data->Width = static_cast<UINT>(w);
    data->Height = static_cast<UINT>(h);
    data->PixelFormat = format_;
    if (pixels_ != nullptr) {
        data->Stride = static_cast<LONG>(stride_);
        // Steps to the rectangle's first pixel. At 3 bytes a pixel and stride 16, left 2 and top 3
        // give 16 * 3 + 2 * 3 = 54. The stride stays that of the whole bitmap, so rows of the
        // rectangle are not adjacent.
        data->Scan0 = pixels_ + stride_ * r.top + static_cast<ptrdiff_t>(r.left) * bpp;
        locked_ = true;
        return S_OK;
    }
    // Decode only the part asked for.
    const ptrdiff_t stride = alignedStride(w, bpp);
    const uint64_t bytes = static_cast<uint64_t>(stride) * h;
    if (!decodeMemoryAllowed(bytes) || bytes > SIZE_MAX) return E_OUTOFMEMORY;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr) return E_OUTOFMEMORY;
    ScaleTarget target;
    target.topRow = block;
    target.rowStep = stride;
    target.channels = bpp;
    // The target is the whole bitmap and only the window is the rectangle, so the pixels match
    // those of a full decode. Locking 100,200 to 300,250 of a 1000 x 800 bitmap asks for a 200 x
    // 50 window at 100,200.
    target.targetWidth = width_;
    target.targetHeight = height_;
    target.left = r.left;
    target.top = r.top;
    target.width = w;
    target.height = h;
    const EncodedPicture& p = *deferred_;
    HRESULT hr = E_FAIL;
    // An exception becomes an error code here, so the block is freed below and locked_ stays
    // false.
    try {
        hr = decodePicture(p.bytes, p.size, p.header, target);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        std::free(block);
        return hr;
    }
    lockedBlock_ = block;
    data->Stride = static_cast<LONG>(stride);
    data->Scan0 = block;
    locked_ = true;
    return S_OK;
}

// Relies on the bitmap's own state and does not look into data. After a direct lock lockedBlock_
// is null and the free does nothing; after a deferred one Scan0 is invalid from here on.
HRESULT BitmapImage::UnlockBits(const BitmapData* data) {
    if (data == nullptr || !locked_) return E_INVALIDARG;
    locked_ = false;
    std::free(lockedBlock_);
    lockedBlock_ = nullptr;
    return S_OK;
}

// Uses only the stored size and format, so a deferred bitmap answers without being decoded.
HRESULT BitmapImage::GetImageInfo(ImageInfo* info) {
    if (info == nullptr) return E_INVALIDARG;
    std::memset(info, 0, sizeof *info);
    info->RawDataFormat = ImageFormatMemoryBMP;
    info->PixelFormat = format_;
    info->Width = static_cast<UINT>(width_);
    info->Height = static_cast<UINT>(height_);
    info->TileWidth = static_cast<UINT>(width_);
    info->TileHeight = 1;
    info->Xdpi = 96;
    info->Ydpi = 96;
    info->Flags = format_ == PixelFormat32bppARGB ? ImageFlagsHasAlpha : 0;
    return S_OK;
}

// Renders this image into a new bitmap of the same format and exactly the size asked for; the
// proportions are not kept. The output pointer is null on every failure after the first test.
HRESULT BitmapImage::GetThumbnail(UINT width, UINT height, IImage** thumbnail) {
    if (thumbnail == nullptr) return E_POINTER;
    *thumbnail = nullptr;
    if (width == 0 || height == 0 || width > maxScaleSide || height > maxScaleSide) {
        return E_INVALIDARG;
    }
    BitmapImage* made = create(static_cast<int>(width), static_cast<int>(height), format_);
    if (made == nullptr) return E_OUTOFMEMORY;
    ScaleTarget target;
    target.topRow = made->pixels_;
    target.rowStep = made->stride_;
    target.channels = bytesPerPixelOf(format_);
    target.targetWidth = target.width = made->width_;
    target.targetHeight = target.height = made->height_;
    HRESULT hr = E_FAIL;
    try {
        hr = renderImage(static_cast<IImage*>(this), target);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *thumbnail = static_cast<IImage*>(made);
    return S_OK;
}
