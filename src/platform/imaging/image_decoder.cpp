// The decoder object: a picture read from a stream, pushed row by row into an image sink at
// its own size, in the pixel format the sink asks for (24-bit RGB or 32-bit ARGB).
#include <cstring>
#include <new>

#include "platform/imaging/codec_list.h"
#include "platform/imaging/imaging_objects.h"

namespace {
// Lends out the sink's buffer one row at a time. rowAt leaves the locked row in data_ and rowDone
// gives that same one back, so each row must be finished before the next is asked for.
class SinkRows final : public RowSink {
  public:
    SinkRows(IImageSink* sink, int width, PixelFormatID format)
        : sink_(sink), width_(width), format_(format) {}
    uint8_t* rowAt(int y) override {
        RECT r{0, y, width_, y + 1};
        std::memset(&data_, 0, sizeof data_);
        // TRUE marks the last pass: a row is delivered once, in its final form.
        if (FAILED(sink_->GetPixelDataBuffer(&r, format_, TRUE, &data_)) ||
            data_.Scan0 == nullptr) {
            return nullptr;
        }
        return static_cast<uint8_t*>(data_.Scan0);
    }
    bool rowDone(int) override { return SUCCEEDED(sink_->ReleasePixelDataBuffer(&data_)); }

  private:
    IImageSink* sink_;
    int width_;
    PixelFormatID format_;
    BitmapData data_{};
};

// The order is InitDecoder, BeginDecode, Decode, EndDecode; picture_ and sink_ record how far this
// has come, and a call that finds them in the wrong state returns E_FAIL. The picture stays after
// EndDecode, so it can be decoded again into another sink.
class PictureDecoder final : public IImageDecoder {
  public:
    explicit PictureDecoder(bool upright) : upright_(upright) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IImageDecoder>(this, iid, IID_IImageDecoder, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        ULONG left = references_.release();
        if (left == 0) {
            if (sink_ != nullptr) sink_->Release();
            delete this;
        }
        return left;
    }

    HRESULT InitDecoder(IStream* stream, DecoderInitFlag) override {
        // One picture at a time: TerminateDecoder has to drop the old one before another stream is
        // accepted.
        if (picture_) return E_FAIL;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        HRESULT hr = readWholeStream(stream, bytes, size);
        if (FAILED(hr)) return hr;
        return makeEncodedPicture(bytes, size, upright_, picture_);
    }

    HRESULT TerminateDecoder() override {
        picture_.reset();
        if (sink_ != nullptr) sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }

    HRESULT GetImageInfo(ImageInfo* info) override {
        if (info == nullptr) return E_INVALIDARG;
        if (!picture_) return E_FAIL;
        const PictureHeader& h = picture_->header;
        std::memset(info, 0, sizeof *info);
        info->RawDataFormat = rawFormatOf(h.format);
        info->PixelFormat = h.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        info->Width = static_cast<UINT>(h.width);
        info->Height = static_cast<UINT>(h.height);
        // A tile as wide as the picture and one row high announces the row-by-row delivery.
        info->TileWidth = info->Width;
        info->TileHeight = 1;
        info->Xdpi = info->Ydpi = 96;
        info->Flags = h.hasAlpha ? ImageFlagsHasAlpha : 0;
        return S_OK;
    }

    HRESULT BeginDecode(IImageSink* sink, void*) override {
        if (sink == nullptr) return E_INVALIDARG;
        if (!picture_ || sink_ != nullptr) return E_FAIL;
        // Held until EndDecode, TerminateDecoder or the last Release, since Decode uses the sink
        // in a later call.
        sink->AddRef();
        sink_ = sink;
        return S_OK;
    }

    HRESULT Decode() override {
        if (!picture_ || sink_ == nullptr) return E_FAIL;
        ImageInfo info;
        GetImageInfo(&info);
        RECT subarea{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
        // The sink may change info here, so the pixel format is taken from it only afterwards. A
        // format for which bytesPerPixelOf gives 0 falls back to the picture's natural one.
        HRESULT hr = sink_->BeginSink(&info, &subarea);
        if (FAILED(hr)) return hr;
        const PictureHeader& h = picture_->header;
        PixelFormatID format = info.PixelFormat;
        if (bytesPerPixelOf(format) == 0) {
            format = h.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        }
        try {
            SinkRows rows(sink_, h.width, format);
            ScaleTarget target;
            target.sink = &rows;
            target.channels = bytesPerPixelOf(format);
            // Target and window are both the full picture, so nothing is scaled or cropped,
            // whatever size info holds after BeginSink.
            target.targetWidth = target.width = h.width;
            target.targetHeight = target.height = h.height;
            return decodePicture(picture_->bytes, picture_->size, h, target);
        } catch (...) {
            // Exceptions become a result code because they must not cross the COM interface.
            return E_OUTOFMEMORY;
        }
    }

    HRESULT EndDecode(HRESULT status) override {
        if (sink_ == nullptr) return E_FAIL;
        HRESULT hr = sink_->EndSink(status);
        sink_->Release();
        sink_ = nullptr;
        // A failed decode status wins over EndSink's result, so the caller sees the earlier error.
        return FAILED(status) ? status : hr;
    }

  private:
    ComReferenceCount references_;
    PictureRef picture_;
    IImageSink* sink_ = nullptr;
    const bool upright_;
};
} // namespace

HRESULT createPictureDecoder(IStream* stream, DecoderInitFlag flags, bool upright,
                             IImageDecoder** decoder) {
    if (decoder == nullptr) return E_POINTER;
    *decoder = nullptr;
    if (stream == nullptr) return E_INVALIDARG;
    // No AddRef follows on success: the reference the object starts with passes to the caller, who
    // ends it with Release.
    auto* made = new (std::nothrow) PictureDecoder(upright);
    if (made == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = made->InitDecoder(stream, flags);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *decoder = made;
    return S_OK;
}
