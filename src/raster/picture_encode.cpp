// Picture encoding: the program's own 24-bit BMP writer, and the re-encoding of a picture
// file through the imaging service into the encoder picked by its MIME type.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/imaging/imaging.h"
#include "raster/image.h"
#include "raster/picture_codec.h"

namespace {

// A short write counts as a failure, even when WriteFile itself succeeds.
bool writeAll(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// Must be called before any other system call, such as CloseHandle, can replace the error code.
// Error 2 becomes 0x80000002.
HRESULT lastErrorResult() {
    return static_cast<HRESULT>(0x80000000u + GetLastError());
}

// Clearing the pointer makes a second release harmless, which convertPictureFile relies on for its
// sink.
template <typename T> void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}
} // namespace

bool Image::saveBmp(const char16_t* path) const {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // Rows are padded to four bytes: width 5 needs 15 bytes and takes 16. The sum is done in 64
    // bits, so the limit below sees the true length before it is narrowed to a DWORD.
    const uint64_t rowLength = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
    if (rowLength > 0x7FFFFFFFu) return false;
    // An existing file is emptied here, so a later failure leaves a partial file behind.
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;

    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    // The file size (offset 2), image size (34), resolutions and colour counts stay 0.
    putLittle32(header + 10, 54);
    putLittle32(header + 14, 40);
    putLittle32(header + 18, static_cast<uint32_t>(width));
    putLittle32(header + 22, static_cast<uint32_t>(height));
    putLittle16(header + 26, 1);
    putLittle16(header + 28, 24);
    bool ok = writeAll(file, header, 14) && writeAll(file, header + 14, 40);

    // One row buffer, zeroed once so the padding stays zero.
    auto* row =
        static_cast<uint8_t*>(ok ? std::calloc(static_cast<size_t>(rowLength), 1) : nullptr);
    ok = ok && row != nullptr;
    // The positive height in the header means bottom-up rows, so the last row is written first. A
    // failed write ends the loop.
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint16_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* q = row;
        for (int x = 0; x < width; ++x, q += 3) {
            const uint16_t v = p[x];
            // Bytes go out blue, green, red with their low bits zero: 0xFFFF becomes F8 FC F8.
            // rgb565FromBytes turns them back into the same pixel.
            q[0] = static_cast<uint8_t>((v << 3) & 0xFF);
            q[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
            q[2] = static_cast<uint8_t>((v >> 8) & 0xF8);
        }
        ok = writeAll(file, row, static_cast<DWORD>(rowLength));
    }
    std::free(row);
    FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

HRESULT loadFileToStream(const char16_t* path, IStream*& stream) {
    stream = nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastErrorResult();
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a possible low half of a real size, so GetLastError decides. A
    // file of 4 GB or more is reported as out of memory.
    if (high != 0 || (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)) {
        if (high != 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        HRESULT hr = lastErrorResult();
        CloseHandle(file);
        return hr;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) {
        HRESULT hr = lastErrorResult();
        CloseHandle(file);
        return hr;
    }
    void* bytes = GlobalLock(block);
    DWORD read = 0;
    const bool ok = bytes != nullptr &&
                    (size == 0 || (ReadFile(file, bytes, size, &read, nullptr) && read == size));
    // The error is taken before unlocking and closing, which could change it.
    HRESULT hr = ok ? S_OK : lastErrorResult();
    if (ok || bytes != nullptr) GlobalUnlock(block);
    CloseHandle(file);
    if (ok) {
        // TRUE hands the block to the stream, which frees it on its last release. Only when no
        // stream was made does the block stay here to be freed below.
        hr = CreateStreamOnHGlobal(block, TRUE, &stream);
        if (SUCCEEDED(hr)) return S_OK;
    }
    GlobalFree(block);
    return FAILED(hr) ? hr : E_FAIL;
}

// The comparison is exact, including case, and the first match wins. Without a match clsid is left
// as it was.
bool findCodecByMimeType(IImagingFactory* factory, CLSID& clsid, const char16_t* mimeType,
                         bool encoders) {
    if (factory == nullptr || mimeType == nullptr) return false;
    UINT count = 0;
    ImageCodecInfo* codecs = nullptr;
    const HRESULT hr = encoders ? factory->GetInstalledEncoders(&count, &codecs)
                                : factory->GetInstalledDecoders(&count, &codecs);
    if (FAILED(hr) || codecs == nullptr) return false;
    bool found = false;
    const std::u16string_view wanted(mimeType);
    for (UINT i = 0; i < count && !found; ++i) {
        if (codecs[i].MimeType != nullptr && wanted == std::u16string_view(codecs[i].MimeType)) {
            clsid = codecs[i].Clsid;
            found = true;
        }
    }
    // The list belongs to the caller of the factory, so the class is copied out before it is
    // freed.
    CoTaskMemFree(codecs);
    return found;
}

// Each failure breaks out of the single-pass loop to one shared clean-up, where the pointers never
// filled are still null and are skipped.
bool convertPictureFile(const char16_t* srcPath, const char16_t* dstPath,
                        const char16_t* mimeType) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
    IImagingFactory* factory = nullptr;
    IStream* stream = nullptr;
    IImageEncoder* encoder = nullptr;
    IImageDecoder* decoder = nullptr;
    IImageSink* sink = nullptr;
    bool result = false;
    do {
        if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) {
            break;
        }
        // The probe ends once the factory exists; srcPath and mimeType are not looked at.
        if (dstPath == nullptr) {
            result = true;
            break;
        }
        if (srcPath == nullptr || mimeType == nullptr) break;
        if (FAILED(loadFileToStream(srcPath, stream))) break;
        CLSID encoderClass{};
        if (!findCodecByMimeType(factory, encoderClass, mimeType, true)) break;
        // The destination is first touched here, so an unreadable source or an unknown MIME type
        // leaves it alone.
        if (FAILED(factory->CreateImageEncoderToFile(&encoderClass, dstPath, &encoder))) break;
        if (FAILED(factory->CreateImageDecoder(stream, DecoderInitFlagBuiltIn1st, &decoder))) break;
        if (FAILED(encoder->GetEncodeSink(&sink))) break;
        if (FAILED(decoder->BeginDecode(sink, nullptr))) break;
        HRESULT hr = decoder->Decode();
        // E_PENDING means the decoder is not done, so the calling thread waits half a second and
        // asks again.
        while (hr == E_PENDING) {
            Sleep(500);
            hr = decoder->Decode();
        }
        // Told the final result on failure too, so that each successful BeginDecode is closed.
        decoder->EndDecode(hr);
        if (FAILED(hr)) break;
        // The sink is given back before the encoder finishes the file.
        release(sink);
        result = SUCCEEDED(encoder->TerminateEncoder());
    } while (false);
    release(sink);
    release(decoder);
    release(encoder);
    release(stream);
    // The factory goes after the objects it made, and all of them before CoUninitialize.
    release(factory);
    CoUninitialize();
    return result;
}
