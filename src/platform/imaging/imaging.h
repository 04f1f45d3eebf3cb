// The imaging service: a factory that opens picture files and streams, images that report
// their size and format and give thumbnails, scaled bitmaps and drawings of themselves,
// decoders that push a picture's rows into a sink, and encoders whose sink writes a file.
// JPEG, PNG, GIF (first frame) and BMP are read; JPEG, PNG and BMP are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com.h"
#include "platform/gdi/gdi.h"
#include "platform/stream.h"

// The factory's class and interface.
extern const CLSID CLSID_ImagingFactory; // {327ABDA8-072B-11D3-9D7B-0000F81EF32E}
extern const IID IID_IImagingFactory;    // {327ABDA7-072B-11D3-9D7B-0000F81EF32E}
extern const IID IID_IImage;
extern const IID IID_IBitmapImage;
extern const IID IID_IImageDecoder;
extern const IID IID_IImageEncoder;
extern const IID IID_IImageSink;

// Picture file formats (ImageInfo::RawDataFormat, ImageCodecInfo::FormatID).
extern const GUID ImageFormatMemoryBMP;
extern const GUID ImageFormatBMP;
extern const GUID ImageFormatJPEG;
extern const GUID ImageFormatPNG;
extern const GUID ImageFormatGIF;

// Pixel formats: bits 8..15 hold the bits per pixel, PixelFormatAlpha marks an alpha channel.
// A pixel of the 32-bit format is stored as the bytes B, G, R, A, one of the 24-bit format as
// B, G, R.
using PixelFormatID = DWORD;
constexpr PixelFormatID PixelFormatDontCare = 0;
constexpr PixelFormatID PixelFormatAlpha = 0x00040000;
constexpr PixelFormatID PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormatID PixelFormat32bppARGB = 0x0026200A;

enum InterpolationHint : int {
    InterpolationHintDefault = 0,
    InterpolationHintNearestNeighbor = 1,
    InterpolationHintBilinear = 2,
    InterpolationHintAveraging = 3, // area average
    InterpolationHintBicubic = 4,
};

constexpr UINT ImageLockModeRead = 0x1;
constexpr UINT ImageLockModeWrite = 0x2;

enum DecoderInitFlag : DWORD {
    DecoderInitFlagNone = 0,
    DecoderInitFlagNoBlock = 1,
    DecoderInitFlagBuiltIn1st = 2,
};

// ImageInfo::Flags.
constexpr UINT ImageFlagsHasAlpha = 0x0002;

struct ImageInfo {
    GUID RawDataFormat;
    PixelFormatID PixelFormat; // with PixelFormatAlpha where the picture has alpha
    UINT Width;
    UINT Height;
    UINT TileWidth;
    UINT TileHeight;
    double Xdpi;
    double Ydpi;
    UINT Flags;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    LONG Stride; // bytes from one row to the next
    PixelFormatID PixelFormat;
    void* Scan0; // the first row
    uintptr_t Reserved;
};

// One installed codec. 76 bytes on the phone, whose pointers are 4 bytes wide; the host's
// wider pointers make it larger, the fields and their order are the same.
struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct IImage : IUnknown {
    virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
    // Draws the picture (srcRect: a part of it in its own pixels, null the whole) scaled into
    // dstRect of the bitmap selected into dc, clipped to that bitmap.
    virtual HRESULT Draw(HDC dc, const RECT* dstRect, const RECT* srcRect) = 0;
    // A new picture of exactly width x height, made from the embedded thumbnail where one
    // covers that size, else by scaling down the picture; keeps the alpha of the picture.
    virtual HRESULT GetThumbnail(UINT width, UINT height, IImage** thumbnail) = 0;

  protected:
    ~IImage() = default;
};

struct IBitmapImage : IUnknown {
    virtual HRESULT GetPixelFormatID(PixelFormatID* format) = 0;
    // rect: the part to reach (null: all); format must be the bitmap's own or
    // PixelFormatDontCare. Only reading is offered.
    virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID format,
                             BitmapData* data) = 0;
    virtual HRESULT UnlockBits(const BitmapData* data) = 0;

  protected:
    ~IBitmapImage() = default;
};

// Receives a decoded picture: BeginSink tells the picture (the sink may change
// info->PixelFormat to the format it wants), then for each band of rows the decoder asks
// GetPixelDataBuffer for a place, fills it and hands it back with ReleasePixelDataBuffer,
// and EndSink tells the outcome.
struct IImageSink : IUnknown {
    virtual HRESULT BeginSink(ImageInfo* info, RECT* subarea) = 0;
    virtual HRESULT EndSink(HRESULT status) = 0;
    virtual HRESULT GetPixelDataBuffer(const RECT* rect, PixelFormatID format, BOOL lastPass,
                                       BitmapData* data) = 0;
    virtual HRESULT ReleasePixelDataBuffer(const BitmapData* data) = 0;
    virtual HRESULT PushPixelData(const RECT* rect, const BitmapData* data, BOOL lastPass) = 0;

  protected:
    ~IImageSink() = default;
};

struct IImageDecoder : IUnknown {
    virtual HRESULT InitDecoder(IStream* stream, DecoderInitFlag flags) = 0;
    virtual HRESULT TerminateDecoder() = 0;
    virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
    // propertyStore is not used and may be null.
    virtual HRESULT BeginDecode(IImageSink* sink, void* propertyStore) = 0;
    // S_OK when the whole picture went to the sink; E_PENDING asks to be called again.
    virtual HRESULT Decode() = 0;
    virtual HRESULT EndDecode(HRESULT status) = 0;

  protected:
    ~IImageDecoder() = default;
};

struct IImageEncoder : IUnknown {
    virtual HRESULT InitEncoder(IStream* stream) = 0;
    // Completes the file: after a picture went through the sink the file is finished and
    // closed; without one (or after a failed one) no file is left.
    virtual HRESULT TerminateEncoder() = 0;
    virtual HRESULT GetEncodeSink(IImageSink** sink) = 0;

  protected:
    ~IImageEncoder() = default;
};

struct IImagingFactory : IUnknown {
    virtual HRESULT CreateImageFromStream(IStream* stream, IImage** image) = 0;
    virtual HRESULT CreateImageFromFile(const WCHAR* path, IImage** image) = 0;
    // A width x height bitmap of the image in format (24-bit RGB or 32-bit ARGB).
    virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height,
                                          PixelFormatID format, InterpolationHint hint,
                                          IBitmapImage** bitmap) = 0;
    // The lists are one block each, freed by the caller with CoTaskMemFree.
    virtual HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) = 0;
    virtual HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) = 0;
    virtual HRESULT CreateImageDecoder(IStream* stream, DecoderInitFlag flags,
                                       IImageDecoder** decoder) = 0;
    virtual HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream,
                                               IImageEncoder** encoder) = 0;
    virtual HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* path,
                                             IImageEncoder** encoder) = 0;

  protected:
    ~IImagingFactory() = default;
};

// Makes a factory object; what CoCreateInstance calls for CLSID_ImagingFactory.
HRESULT createImagingFactory(REFIID iid, void** object);

// The most memory one decode may take (pixel buffers, whole-picture buffers of interlaced
// pictures, the coefficients of a progressive JPEG); a picture that needs more fails with
// E_OUTOFMEMORY. Default 1 GiB.
uint64_t imagingMemoryLimit();
void setImagingMemoryLimit(uint64_t bytes);
// The most pixels a picture may have to be opened at all (default 1 G pixels): it bounds the
// time a decode can take, as row-by-row decoding needs little memory even for huge pictures.
uint64_t imagingPixelLimit();
void setImagingPixelLimit(uint64_t pixels);

// How the last decode on the calling thread went, for tests and measurements.
struct DecodeReport {
    int jpegScaleDenominator = 0;   // 1, 2, 4 or 8 for a JPEG decode, 0 otherwise
    bool jpegFirstScanOnly = false; // a progressive JPEG read only up to its first DC scans
    bool embeddedThumbnail = false; // served by the picture's embedded thumbnail
    int sourceWidth = 0;            // rows of this size went into the scaling
    int sourceHeight = 0;
    int orientation = 1; // the EXIF orientation the decode turned its pixels by
};
DecodeReport lastDecodeReport();
