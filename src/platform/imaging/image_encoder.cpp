// The encoder object and its sink: rows pushed in by a decoder (or anyone) are written as
// they come by the JPEG, PNG or BMP writer. The file is made when the picture begins and is
// removed again when the picture does not complete, so a failed conversion leaves nothing.
#define _GNU_SOURCE 1
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/imaging/codec_list.h"
#include "platform/imaging/imaging_objects.h"
#include "platform/imaging/picture_writer.h"

namespace {
// A C stream that writes into an IStream, for the writers that take a FILE.
ssize_t streamWrite(void* cookie, const char* buffer, size_t bytes) {
    // The cookie is the encoder's stream_, given to fopencookie in beginSink; it is borrowed here,
    // without a reference of its own.
    auto* stream = static_cast<IStream*>(cookie);
    ULONG written = 0;
    if (bytes > 0xFFFFFFFFu || FAILED(stream->Write(buffer, static_cast<ULONG>(bytes), &written))) {
        return -1;
    }
    // Hands back what the stream really took, so a short write, say 3000 of 4096 bytes, does not
    // pass for a full one.
    return static_cast<ssize_t>(written);
}
int streamSeek(void* cookie, off64_t* position, int whence) {
    auto* stream = static_cast<IStream*>(cookie);
    LARGE_INTEGER move{};
    // position works both ways: it comes in as an offset relative to whence and must go out as the
    // absolute place reached.
    move.QuadPart = *position;
    const DWORD origin = whence == SEEK_SET   ? STREAM_SEEK_SET
                         : whence == SEEK_CUR ? STREAM_SEEK_CUR
                                              : STREAM_SEEK_END;
    ULARGE_INTEGER now{};
    if (FAILED(stream->Seek(move, origin, &now))) return -1;
    *position = static_cast<off64_t>(now.QuadPart);
    return 0;
}
// Closing the FILE leaves the IStream alone, because its reference belongs to PictureEncoder,
// which gives it back in Release.
int streamClose(void*) {
    return 0;
}

class PictureEncoder;

// Passes the picture calls on to the encoder, which holds all state, so sinks taken from one
// encoder share one row position. The sink holds a reference on the encoder but the encoder none
// on the sink, so the encoder outlives its sinks without a reference cycle.
class EncodeSink final : public IImageSink {
  public:
    explicit EncodeSink(PictureEncoder* encoder);
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IImageSink>(this, iid, IID_IImageSink, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override;
    HRESULT BeginSink(ImageInfo* info, RECT* subarea) override;
    HRESULT EndSink(HRESULT status) override;
    HRESULT GetPixelDataBuffer(const RECT* rect, PixelFormatID format, BOOL lastPass,
                               BitmapData* data) override;
    HRESULT ReleasePixelDataBuffer(const BitmapData* data) override;
    HRESULT PushPixelData(const RECT* rect, const BitmapData* data, BOOL lastPass) override;

  private:
    ComReferenceCount references_;
    PictureEncoder* encoder_;
};

// Expects beginSink, then bands from top to bottom through getBuffer and releaseBuffer or through
// push, then endSink. writer_ is set only while a picture is under way, and getBuffer, push and
// endSink test it to refuse calls out of that order. One encoder completes at most one picture.
class PictureEncoder final : public IImageEncoder {
  public:
    PictureEncoder(EncoderKind kind, IStream* stream) : kind_(kind), stream_(stream) {
        if (stream_ != nullptr) stream_->AddRef();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IImageEncoder>(this, iid, IID_IImageEncoder, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        ULONG left = references_.release();
        if (left == 0) {
            // Must come before the stream is released: closing the FILE can flush buffered bytes,
            // and those go through streamWrite into stream_.
            discard();
            if (stream_ != nullptr) stream_->Release();
            delete this;
        }
        return left;
    }

    bool setPath(const WCHAR* path) {
        // Copying the path can throw when memory runs out; the bool result lets
        // createPictureEncoder turn that into E_OUTOFMEMORY.
        try {
            path_ = path;
            return true;
        } catch (...) {
            return false;
        }
    }

    HRESULT InitEncoder(IStream* stream) override {
        if (stream == nullptr) return E_INVALIDARG;
        // The target can be set only once: an encoder made with a stream refuses here, one made
        // with neither path nor stream gets its stream this way.
        if (stream_ != nullptr || !path_.empty()) return E_FAIL;
        stream->AddRef();
        stream_ = stream;
        return S_OK;
    }

    HRESULT TerminateEncoder() override {
        // A completed picture was already finished and closed by endSink, so nothing is left to do
        // for it.
        if (complete_) return S_OK;
        discard();
        return E_FAIL;
    }

    HRESULT GetEncodeSink(IImageSink** sink) override {
        if (sink == nullptr) return E_POINTER;
        *sink = nullptr;
        auto* made = new (std::nothrow) EncodeSink(this);
        if (made == nullptr) return E_OUTOFMEMORY;
        *sink = made;
        return S_OK;
    }

    HRESULT beginSink(ImageInfo* info) {
        if (info == nullptr) return E_INVALIDARG;
        if (file_ != nullptr || complete_) return E_FAIL;
        // With sides of at most 65535 the casts to int lose nothing, and the widest row, 65535 * 4
        // = 262140 bytes, fits the LONG stride.
        if (info->Width == 0 || info->Height == 0 || info->Width > 65535 || info->Height > 65535) {
            return E_INVALIDARG;
        }
        width_ = static_cast<int>(info->Width);
        height_ = static_cast<int>(info->Height);
        // PixelFormat32bppARGB (0x0026200A) contains the alpha bit 0x00040000, PixelFormat24bppRGB
        // (0x00021808) does not.
        const bool alpha = (info->PixelFormat & PixelFormatAlpha) != 0;
        if (!path_.empty()) {
            file_ = _wfopen(path_.c_str(), u"wb");
            // Marks the file for deletion by discard; with a stream the flag stays false and
            // nothing is deleted.
            created_ = file_ != nullptr;
        } else if (stream_ != nullptr) {
            cookie_io_functions_t functions{nullptr, streamWrite, streamSeek, streamClose};
            file_ = fopencookie(stream_, "wb", functions);
        }
        if (file_ == nullptr) return E_FAIL;
        try {
            switch (kind_) {
            case EncoderKind::Jpeg:
                writer_ = createJpegWriter(file_, width_, height_, alpha);
                break;
            case EncoderKind::Png:
                writer_ = createPngWriter(file_, width_, height_, alpha);
                break;
            case EncoderKind::Bmp:
                writer_ = createBmpWriter(file_, width_, height_, alpha);
                break;
            case EncoderKind::None:
                break;
            }
        } catch (...) {
            writer_.reset();
        }
        // There is no writer when its creation threw or gave none, or when kind_ is None; the
        // target just opened is closed again.
        if (!writer_) {
            discard();
            return E_FAIL;
        }
        // The writer's channel count settles the format, and writing it back into info tells the
        // decoder which pixels to deliver; getBuffer and push take no other.
        format_ = writer_->channels() == 4 ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        info->PixelFormat = format_;
        return S_OK;
    }

    HRESULT getBuffer(const RECT* rect, PixelFormatID format, BitmapData* data) {
        if (rect == nullptr || data == nullptr) return E_INVALIDARG;
        if (!writer_ || band_ != nullptr) return E_FAIL;
        // Bands must span the full width and follow each other without gap or overlap, as rows are
        // written in order. With height_ 100 and nextRow_ 32, a band from 32 to 64 passes, while a
        // top of 40 or a bottom of 101 is refused.
        if (format != format_ || rect->left != 0 || rect->right != width_ ||
            rect->top != nextRow_ || rect->bottom <= rect->top || rect->bottom > height_) {
            return E_INVALIDARG;
        }
        const int rows = rect->bottom - rect->top;
        // Rows lie packed without padding: 100 pixels of 3 bytes give a stride of 300, and a band
        // of 32 rows takes 9600 bytes.
        const size_t stride =
            static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixelOf(format_));
        band_ = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(rows)));
        if (band_ == nullptr) return E_OUTOFMEMORY;
        std::memset(data, 0, sizeof *data);
        data->Width = static_cast<UINT>(width_);
        data->Height = static_cast<UINT>(rows);
        data->Stride = static_cast<LONG>(stride);
        data->PixelFormat = format_;
        data->Scan0 = band_;
        return S_OK;
    }

    HRESULT releaseBuffer(const BitmapData* data) {
        if (data == nullptr || band_ == nullptr || data->Scan0 != band_) return E_INVALIDARG;
        const bool ok = writeRows(band_, data->Stride, static_cast<int>(data->Height));
        // The band is freed even when writing failed, so band_ is null again and does not block
        // the next getBuffer.
        std::free(band_);
        band_ = nullptr;
        return ok ? S_OK : E_FAIL;
    }

    HRESULT push(const RECT* rect, const BitmapData* data) {
        if (rect == nullptr || data == nullptr || data->Scan0 == nullptr) return E_INVALIDARG;
        if (!writer_) return E_FAIL;
        if (data->PixelFormat != format_ || rect->left != 0 || rect->right != width_ ||
            rect->top != nextRow_ || rect->bottom <= rect->top || rect->bottom > height_) {
            return E_INVALIDARG;
        }
        // Writes straight from the caller's memory with the caller's stride, so these rows, unlike
        // those of getBuffer, may be padded.
        return writeRows(static_cast<const uint8_t*>(data->Scan0), data->Stride,
                         rect->bottom - rect->top)
                   ? S_OK
                   : E_FAIL;
    }

    HRESULT endSink(HRESULT status) {
        if (!writer_) return E_FAIL;
        // The order of the tests matters: finish runs only if the caller reports success and every
        // row arrived. After 90 of 100 rows even S_OK ends in failure.
        bool ok = SUCCEEDED(status) && nextRow_ == height_ && writer_->finish();
        writer_.reset();
        if (ok) {
            // fclose writes out what is still buffered, so a full disk may show only here. file_
            // is cleared on failure too, because a FILE must not be closed twice.
            ok = std::fclose(file_) == 0;
            file_ = nullptr;
        }
        if (!ok) {
            discard();
            return FAILED(status) ? status : E_FAIL;
        }
        complete_ = true;
        return S_OK;
    }

  private:
    bool writeRows(const uint8_t* rows, ptrdiff_t stride, int count) {
        if (!writer_->writeRows(rows, stride, count)) return false;
        // Counts rows only after they were written, so a failed band leaves nextRow_ short of
        // height_.
        nextRow_ += count;
        return true;
    }

    // Drops an unfinished picture: the file made for it goes away again.
    void discard() {
        // Each step leaves its member empty, so a second call, as from TerminateEncoder and then
        // Release, does nothing more.
        writer_.reset();
        std::free(band_);
        band_ = nullptr;
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
        // The file is closed by now, and complete_ keeps a finished picture from being deleted
        // when the encoder is released.
        if (created_ && !complete_) DeleteFileW(path_.c_str());
        created_ = false;
    }

    ComReferenceCount references_;
    EncoderKind kind_;
    IStream* stream_ = nullptr;
    std::u16string path_;
    FILE* file_ = nullptr;
    bool created_ = false;
    bool complete_ = false;
    std::unique_ptr<PictureWriter> writer_;
    PixelFormatID format_ = 0;
    int width_ = 0;
    int height_ = 0;
    int nextRow_ = 0;
    uint8_t* band_ = nullptr;
};

EncodeSink::EncodeSink(PictureEncoder* encoder) : encoder_(encoder) {
    encoder_->AddRef();
}

ULONG EncodeSink::Release() {
    ULONG left = references_.release();
    if (left == 0) {
        // May be the encoder's last reference, in which case an unfinished picture is dropped
        // here.
        encoder_->Release();
        delete this;
    }
    return left;
}

HRESULT EncodeSink::BeginSink(ImageInfo* info, RECT*) {
    return encoder_->beginSink(info);
}
HRESULT EncodeSink::EndSink(HRESULT status) {
    return encoder_->endSink(status);
}
HRESULT EncodeSink::GetPixelDataBuffer(const RECT* rect, PixelFormatID format, BOOL,
                                       BitmapData* data) {
    return encoder_->getBuffer(rect, format, data);
}
HRESULT EncodeSink::ReleasePixelDataBuffer(const BitmapData* data) {
    return encoder_->releaseBuffer(data);
}
HRESULT EncodeSink::PushPixelData(const RECT* rect, const BitmapData* data, BOOL) {
    return encoder_->push(rect, data);
}
} // namespace

HRESULT createPictureEncoder(EncoderKind kind, const WCHAR* path, IStream* stream,
                             IImageEncoder** encoder) {
    if (encoder == nullptr) return E_POINTER;
    *encoder = nullptr;
    auto* made = new (std::nothrow) PictureEncoder(kind, stream);
    if (made == nullptr) return E_OUTOFMEMORY;
    // On failure Release destroys the new encoder, which also gives back the stream reference its
    // constructor took.
    if (path != nullptr && !made->setPath(path)) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *encoder = made;
    return S_OK;
}
