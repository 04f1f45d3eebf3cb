// The imaging factory: opens pictures from files and streams, makes scaled bitmaps of them,
// lists the installed codecs and makes decoders and encoders.
#include <cstring>
#include <new>

#include "platform/imaging/codec_list.h"
#include "platform/imaging/imaging_objects.h"
#include "platform/imaging/imaging_settings.h"

// A const at namespace scope is private to its file in C++ unless declared extern first; the
// extern declarations in imaging.h make these identities visible to other files.
const CLSID CLSID_ImagingFactory = {
    0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const IID IID_IImagingFactory = {
    0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// The other identities are the program's own.
const IID IID_IImage = {
    0x5A5A0001, 0x7A61, 0x4D69, {0x9E, 0x01, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const IID IID_IBitmapImage = {
    0x5A5A0002, 0x7A61, 0x4D69, {0x9E, 0x01, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const IID IID_IImageDecoder = {
    0x5A5A0003, 0x7A61, 0x4D69, {0x9E, 0x01, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const IID IID_IImageEncoder = {
    0x5A5A0004, 0x7A61, 0x4D69, {0x9E, 0x01, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const IID IID_IImageSink = {
    0x5A5A0005, 0x7A61, 0x4D69, {0x9E, 0x01, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
// The second byte of the last group keeps the families apart: 0x01 for interfaces, 0x02 for
// picture formats, 0x03 for the classes made by codecClass. A number used in one family thus
// cannot clash with the same number in another.
const GUID ImageFormatMemoryBMP = {
    0x5A5A0100, 0x7A61, 0x4D69, {0x9E, 0x02, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const GUID ImageFormatBMP = {
    0x5A5A0101, 0x7A61, 0x4D69, {0x9E, 0x02, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const GUID ImageFormatJPEG = {
    0x5A5A0102, 0x7A61, 0x4D69, {0x9E, 0x02, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const GUID ImageFormatPNG = {
    0x5A5A0103, 0x7A61, 0x4D69, {0x9E, 0x02, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
const GUID ImageFormatGIF = {
    0x5A5A0104, 0x7A61, 0x4D69, {0x9E, 0x02, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};

namespace {
// Builds a codec's class from its number, so 11 gives a first field of 0x5A5A020B. The tables and
// encoderKindOf both go through here and must use the same numbers.
CLSID codecClass(uint16_t n) {
    return CLSID{0x5A5A0200u + n, 0x7A61, 0x4D69, {0x9E, 0x03, 0x5A, 0x41, 0x5A, 0x49, 0x4D, 0x47}};
}

// The signatures and the mask have static lifetime because the codec lists handed to callers point
// at them.
const BYTE jpegSignature[] = {0xFF, 0xD8, 0xFF};
const BYTE pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Stops after the 8, so both GIF87a and GIF89a match.
const BYTE gifSignature[] = {'G', 'I', 'F', '8'};
const BYTE bmpSignature[] = {'B', 'M'};
// Shared by all signatures and as long as the longest, the 8 bytes of PNG; a longer signature
// would need a longer mask, since SigSize counts for both.
const BYTE fullMask[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Stores the text and signature pointers without copying, so they must stay valid as long as the
// program runs; the tables pass literals and static arrays.
ImageCodecInfo codecInfo(uint16_t n, const GUID& format, const char16_t* name,
                         const char16_t* description, const char16_t* extensions,
                         const char16_t* mime, const BYTE* signature, DWORD signatureSize,
                         DWORD flags) {
    ImageCodecInfo info{};
    info.Clsid = codecClass(n);
    info.FormatID = format;
    info.CodecName = name;
    info.DllName = nullptr;
    info.FormatDescription = description;
    info.FilenameExtension = extensions;
    info.MimeType = mime;
    info.Flags = flags;
    info.Version = 1;
    info.SigCount = 1;
    info.SigSize = signatureSize;
    info.SigPattern = signature;
    info.SigMask = fullMask;
    return info;
}

// Bits that are combined: a built-in decoder carries 0x10002, a built-in encoder 0x10001.
constexpr DWORD codecDecoder = 0x2, codecEncoder = 0x1, codecBuiltIn = 0x10000;

const ImageCodecInfo* decoderTable() {
    // Filled on the first call and kept from then on; C++ makes that first fill happen once even
    // when several threads arrive together.
    static const ImageCodecInfo table[] = {
        codecInfo(1, ImageFormatJPEG, u"JPEG decoder", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
                  u"image/jpeg", jpegSignature, 3, codecDecoder | codecBuiltIn),
        codecInfo(2, ImageFormatPNG, u"PNG decoder", u"PNG", u"*.PNG", u"image/png", pngSignature,
                  8, codecDecoder | codecBuiltIn),
        codecInfo(3, ImageFormatGIF, u"GIF decoder", u"GIF", u"*.GIF", u"image/gif", gifSignature,
                  4, codecDecoder | codecBuiltIn),
        codecInfo(4, ImageFormatBMP, u"BMP decoder", u"BMP", u"*.BMP;*.DIB", u"image/bmp",
                  bmpSignature, 2, codecDecoder | codecBuiltIn),
    };
    return table;
}
// Must equal the number of entries in decoderTable, as copyCodecList reads this many from a bare
// pointer.
constexpr UINT decoderCount = 4;

const ImageCodecInfo* encoderTable() {
    // Encoder numbers are the decoder's plus 10: JPEG 1 and 11, PNG 2 and 12, BMP 4 and 14. GIF is
    // only read, so 13 does not occur.
    static const ImageCodecInfo table[] = {
        codecInfo(11, ImageFormatJPEG, u"JPEG encoder", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
                  u"image/jpeg", jpegSignature, 3, codecEncoder | codecBuiltIn),
        codecInfo(12, ImageFormatPNG, u"PNG encoder", u"PNG", u"*.PNG", u"image/png", pngSignature,
                  8, codecEncoder | codecBuiltIn),
        codecInfo(14, ImageFormatBMP, u"BMP encoder", u"BMP", u"*.BMP;*.DIB", u"image/bmp",
                  bmpSignature, 2, codecEncoder | codecBuiltIn),
    };
    return table;
}
// Goes with encoderTable as decoderCount does with decoderTable.
constexpr UINT encoderCount = 3;

HRESULT copyCodecList(const ImageCodecInfo* table, UINT n, UINT* count, ImageCodecInfo** codecs) {
    if (count == nullptr || codecs == nullptr) return E_INVALIDARG;
    *count = 0;
    *codecs = nullptr;
    // One block holds all entries, so a single CoTaskMemFree releases the list. The copy is
    // shallow: texts, signatures and masks still belong to this file and must not be freed by the
    // caller.
    auto* block = static_cast<ImageCodecInfo*>(CoTaskMemAlloc(sizeof(ImageCodecInfo) * n));
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memcpy(block, table, sizeof(ImageCodecInfo) * n);
    *count = n;
    *codecs = block;
    return S_OK;
}

// upright: pictures opened through this factory are shown turned by their EXIF orientation.
class ImagingFactory final : public IImagingFactory {
  public:
    explicit ImagingFactory(bool upright) : upright_(upright) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IImagingFactory>(this, iid, IID_IImagingFactory, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        ULONG left = references_.release();
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateImageFromStream(IStream* stream, IImage** image) override {
        if (image == nullptr) return E_POINTER;
        *image = nullptr;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        // The stream is read to memory up front and not kept, so the image made from the bytes
        // does not hold on to it.
        HRESULT hr = readWholeStream(stream, bytes, size);
        if (FAILED(hr)) return hr;
        return imageFromBytes(bytes, size, image);
    }

    HRESULT CreateImageFromFile(const WCHAR* path, IImage** image) override {
        if (image == nullptr) return E_POINTER;
        *image = nullptr;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        HRESULT hr = readWholeFile(path, bytes, size);
        if (FAILED(hr)) return hr;
        return imageFromBytes(bytes, size, image);
    }

    HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormatID format,
                                  InterpolationHint, IBitmapImage** bitmap) override {
        if (bitmap == nullptr) return E_POINTER;
        *bitmap = nullptr;
        // The format needs a known pixel size, because the same function later supplies the
        // channel count for scaling.
        if (image == nullptr || bytesPerPixelOf(format) == 0) return E_INVALIDARG;
        int w = 0, h = 0;
        bool alpha = false;
        if (!imageSize(image, w, h, alpha)) return E_INVALIDARG;
        // A side of 0 keeps the picture's own size, each side for itself and without keeping
        // proportions: 800 x 600 asked for as 400 x 0 becomes 400 x 600.
        if (width != 0) w = static_cast<int>(width);
        if (height != 0) h = static_cast<int>(height);
        // A side too large for int was already cast above, but w and h are not used before this
        // test returns.
        if (width > maxScaleSide || height > maxScaleSide) return E_INVALIDARG;
        try {
            // Pictures of this service hand their encoded picture to the bitmap, and nothing is
            // rendered in this method. Any other IImage implementation fails the cast and is
            // rendered at once below.
            if (auto* picture = dynamic_cast<PictureImage*>(image)) {
                BitmapImage* made = BitmapImage::createDeferred(picture->picture(), w, h, format);
                if (made == nullptr) return E_OUTOFMEMORY;
                *bitmap = made;
                return S_OK;
            }
            BitmapImage* made = BitmapImage::create(w, h, format);
            if (made == nullptr) return E_OUTOFMEMORY;
            ScaleTarget target;
            // Rendering goes straight into the bitmap's own memory, row after row by its stride,
            // with no buffer in between.
            target.topRow = made->pixels();
            target.rowStep = made->stride();
            target.channels = bytesPerPixelOf(format);
            // Both pairs of sizes get the same values, so the whole bitmap is covered.
            target.targetWidth = target.width = w;
            target.targetHeight = target.height = h;
            HRESULT hr = renderImage(image, target);
            if (FAILED(hr)) {
                // The bitmap was not handed out yet, so it is given up here and the caller keeps
                // the null set at the start.
                made->Release();
                return hr;
            }
            *bitmap = made;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) override {
        return copyCodecList(decoderTable(), decoderCount, count, decoders);
    }
    HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) override {
        return copyCodecList(encoderTable(), encoderCount, count, encoders);
    }

    HRESULT CreateImageDecoder(IStream* stream, DecoderInitFlag flags,
                               IImageDecoder** decoder) override {
        // Passes upright_ along, so decoders follow the same orientation choice as images opened
        // by this factory.
        return createPictureDecoder(stream, flags, upright_, decoder);
    }

    HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream,
                                       IImageEncoder** encoder) override {
        if (encoder == nullptr) return E_POINTER;
        *encoder = nullptr;
        if (clsid == nullptr || stream == nullptr) return E_INVALIDARG;
        EncoderKind kind = encoderKindOf(*clsid);
        // Decoder classes end here too, since encoderKindOf knows only the numbers 11, 12 and 14.
        if (kind == EncoderKind::None) return REGDB_E_CLASSNOTREG;
        // The encoder already has its stream, so a later InitEncoder on it answers E_FAIL.
        return createPictureEncoder(kind, nullptr, stream, encoder);
    }

    HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* path,
                                     IImageEncoder** encoder) override {
        if (encoder == nullptr) return E_POINTER;
        *encoder = nullptr;
        if (clsid == nullptr || path == nullptr) return E_INVALIDARG;
        EncoderKind kind = encoderKindOf(*clsid);
        if (kind == EncoderKind::None) return REGDB_E_CLASSNOTREG;
        return createPictureEncoder(kind, path, nullptr, encoder);
    }

  private:
    HRESULT imageFromBytes(uint8_t* bytes, size_t size, IImage** image) const {
        PictureRef picture;
        // bytes is handed over here and not freed by this method, whether the call succeeds or
        // fails.
        HRESULT hr = makeEncodedPicture(bytes, size, upright_, picture);
        if (FAILED(hr)) return hr;
        auto* made = new (std::nothrow) PictureImage(std::move(picture));
        if (made == nullptr) return E_OUTOFMEMORY;
        *image = made;
        return S_OK;
    }

    ComReferenceCount references_;
    // Fixed when the factory is made; changing the setting later affects only factories made after
    // that.
    const bool upright_;
};
} // namespace

// Has to agree with the numbers in encoderTable. A new encoder needs an entry there, a line here
// and a case in the switch of PictureEncoder::beginSink.
EncoderKind encoderKindOf(const CLSID& clsid) {
    if (clsid == codecClass(11)) return EncoderKind::Jpeg;
    if (clsid == codecClass(12)) return EncoderKind::Png;
    if (clsid == codecClass(14)) return EncoderKind::Bmp;
    return EncoderKind::None;
}

HRESULT createImagingFactory(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto* factory = new (std::nothrow) ImagingFactory(exifOrientationSetting());
    if (factory == nullptr) return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference and Release then drops the one from creation. If
    // iid is not supported, that Release is the last one and destroys the factory, so no separate
    // cleanup is needed.
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}
