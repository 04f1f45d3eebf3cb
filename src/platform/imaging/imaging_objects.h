// The imaging service's own objects, known to each other: the encoded bytes of a picture,
// the picture image that decodes them on demand, and the bitmap image that holds pixels (or
// stands for a scaled decode of a picture until its bits are locked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/area_average.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/imaging.h"

struct EncodedPicture {
    uint8_t* bytes = nullptr; // malloc'd, owned
    size_t size = 0;
    PictureHeader header;
    EncodedPicture() = default;
    EncodedPicture(const EncodedPicture&) = delete;
    EncodedPicture& operator=(const EncodedPicture&) = delete;
    ~EncodedPicture();
};
using PictureRef = std::shared_ptr<const EncodedPicture>;

// Takes over bytes (from malloc, freed on failure too) and reads the picture's header;
// upright: a JPEG's EXIF orientation goes into the header, so every decode applies it.
HRESULT makeEncodedPicture(uint8_t* bytes, size_t size, bool upright, PictureRef& picture);
// The whole remaining content of a stream, or of a file on a device path, in one malloc'd
// block; E_OUTOFMEMORY beyond the memory limit.
HRESULT readWholeStream(IStream* stream, uint8_t*& bytes, size_t& size);
HRESULT readWholeFile(const WCHAR* path, uint8_t*& bytes, size_t& size);

// Bytes per pixel of the two formats the bitmaps hold (0 for any other).
int bytesPerPixelOf(PixelFormatID format);
GUID rawFormatOf(PictureFormat format);

class PictureImage final : public IImage {
  public:
    explicit PictureImage(PictureRef picture) : picture_(std::move(picture)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override;
    HRESULT GetImageInfo(ImageInfo* info) override;
    HRESULT Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) override;
    HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) override;

    const PictureRef& picture() const { return picture_; }

  private:
    ComReferenceCount references_;
    PictureRef picture_;
};

class BitmapImage final : public IBitmapImage, public IImage {
  public:
    // A bitmap with its own pixels (zeroed), or null when they cannot be had.
    static BitmapImage* create(int width, int height, PixelFormatID format);
    // A bitmap that decodes picture scaled to its size whenever its bits are locked.
    static BitmapImage* createDeferred(PictureRef picture, int width, int height,
                                       PixelFormatID format);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override;
    // IBitmapImage
    HRESULT GetPixelFormatID(PixelFormatID* format) override;
    HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID format, BitmapData* data) override;
    HRESULT UnlockBits(const BitmapData* data) override;
    // IImage
    HRESULT GetImageInfo(ImageInfo* info) override;
    HRESULT Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) override;
    HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) override;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormatID format() const { return format_; }
    uint8_t* pixels() const { return pixels_; }
    ptrdiff_t stride() const { return stride_; }
    // Makes sure the bitmap holds its pixels (decoding a deferred one).
    HRESULT materialise();

  private:
    BitmapImage() = default;
    ~BitmapImage();

    ComReferenceCount references_;
    int width_ = 0;
    int height_ = 0;
    PixelFormatID format_ = 0;
    ptrdiff_t stride_ = 0;
    uint8_t* pixels_ = nullptr;
    PictureRef deferred_;
    uint8_t* lockedBlock_ = nullptr; // the decoded window of a deferred bitmap while locked
    bool locked_ = false;
};

// Scales one of our images (a picture or a bitmap) to target.targetWidth x targetHeight and
// writes target's window. E_INVALIDARG for an image that is not ours.
HRESULT renderImage(IImage* image, const ScaleTarget& target);
// Information about any of our images.
bool imageSize(IImage* image, int& width, int& height, bool& hasAlpha);
