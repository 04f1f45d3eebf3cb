/*
 * Works out which of four formats a picture is in from its leading bytes, reads its header, and
 * decodes it scaled into a window of the caller's target. The header filled by readPictureHeader
 * later picks the codec and the path: pixels stored upright go straight to the target, others pass
 * through a temporary block and are turned. Two process-wide limits bound pixels and memory, and
 * each thread has its own report, which decodePicture clears before the work begins.
 */
#include "platform/imaging/codec.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/imaging.h"
#include "platform/imaging/orientation.h"

namespace {
// Relaxed order is enough for both limits: each is a lone number, and no other data is published
// through it.
std::atomic<uint64_t> memoryLimit{uint64_t{1} << 30};
std::atomic<uint64_t> pixelLimit{uint64_t{1} << 30};
thread_local DecodeReport threadReport;
} // namespace

uint64_t imagingMemoryLimit() {
    return memoryLimit.load(std::memory_order_relaxed);
}
void setImagingMemoryLimit(uint64_t bytes) {
    memoryLimit.store(bytes, std::memory_order_relaxed);
}
uint64_t imagingPixelLimit() {
    return pixelLimit.load(std::memory_order_relaxed);
}
void setImagingPixelLimit(uint64_t pixels) {
    pixelLimit.store(pixels, std::memory_order_relaxed);
}

DecodeReport lastDecodeReport() {
    return threadReport;
}
DecodeReport& currentDecodeReport() {
    return threadReport;
}

bool pictureSizeAllowed(int64_t width, int64_t height) {
    // The sides are tested first because a negative one would become a huge unsigned number in the
    // product below.
    if (width <= 0 || height <= 0 || width > maxScaleSide || height > maxScaleSide) return false;
    // The limit itself still passes: at the default of 2^30, a product of 32768 x 32768 is
    // accepted and one more row is not.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= imagingPixelLimit();
}

bool decodeMemoryAllowed(uint64_t bytes) {
    return bytes <= imagingMemoryLimit();
}

PictureFormat sniffPictureFormat(const uint8_t* data, size_t size) {
    if (data == nullptr) return PictureFormat::Unknown;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) return PictureFormat::Png;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        return PictureFormat::Gif;
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

HRESULT readPictureHeader(const uint8_t* data, size_t size, PictureHeader& header) {
    header = PictureHeader{};
    HRESULT hr = E_FAIL;
    switch (sniffPictureFormat(data, size)) {
    case PictureFormat::Jpeg:
        hr = readJpegHeader(data, size, header);
        break;
    case PictureFormat::Png:
        hr = readPngHeader(data, size, header);
        break;
    case PictureFormat::Gif:
        hr = readGifHeader(data, size, header);
        break;
    case PictureFormat::Bmp:
        hr = readBmpHeader(data, size, header);
        break;
    case PictureFormat::Unknown:
        return E_FAIL;
    }
    if (FAILED(hr)) return hr;
    header.format = sniffPictureFormat(data, size);
    if (!pictureSizeAllowed(header.width, header.height)) {
        // A positive size over a limit counts as too large, while a zero or negative side means a
        // broken header.
        return header.width > 0 && header.height > 0 ? E_OUTOFMEMORY : E_FAIL;
    }
    return S_OK;
}

namespace {
// The pixels as they are stored, straight into the target.
HRESULT decodeStored(const uint8_t* data, size_t size, const PictureHeader& header,
                     const ScaleTarget& target) {
    switch (header.format) {
    case PictureFormat::Jpeg:
        return decodeJpeg(data, size, header, target);
    case PictureFormat::Png:
        return decodePng(data, size, header, target);
    case PictureFormat::Gif:
        return decodeGif(data, size, header, target);
    case PictureFormat::Bmp:
        return decodeBmp(data, size, header, target);
    case PictureFormat::Unknown:
        break;
    }
    return E_FAIL;
}

// A turned picture: the stored part under the window is decoded into a block of the
// window's size (the stored picture scaled to the turned target size), then laid out upright.
HRESULT decodeTurned(const uint8_t* data, size_t size, const PictureHeader& header,
                     const ScaleTarget& target) {
    // The window is compared by subtraction because left + width could overflow an int: with left
    // 10 and targetWidth 100, a width of up to 90 passes.
    if ((target.channels != 3 && target.channels != 4) || target.left < 0 || target.top < 0 ||
        target.width <= 0 || target.height <= 0 ||
        target.width > target.targetWidth - target.left ||
        target.height > target.targetHeight - target.top ||
        (target.topRow == nullptr && target.sink == nullptr)) {
        return E_INVALIDARG;
    }
    ScaleTarget stored = storedTarget(target, header.orientation);
    // Rows lie in the block without padding: 200 pixels of 3 channels make a stride of 600, and
    // 100 such rows take 60000 bytes.
    const ptrdiff_t stride = static_cast<ptrdiff_t>(stored.width) * stored.channels;
    const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(stored.height);
    // The SIZE_MAX test matters where size_t has 32 bits: the cast for malloc would cut the count
    // and give too small a block.
    if (!decodeMemoryAllowed(bytes) || bytes > SIZE_MAX) return E_OUTOFMEMORY;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (block == nullptr) return E_OUTOFMEMORY;
    stored.topRow = block;
    stored.rowStep = stride;
    HRESULT hr = decodeStored(data, size, storedHeader(header), stored);
    if (SUCCEEDED(hr)) {
        hr = orientPixels(block, stride, stored.width, stored.height, header.orientation, target);
    }
    std::free(block);
    // Set after decoding, whether or not it succeeded; the early returns above leave the report's
    // default.
    currentDecodeReport().orientation = header.orientation;
    return hr;
}
} // namespace

HRESULT decodePicture(const uint8_t* data, size_t size, const PictureHeader& header,
                      const ScaleTarget& target) {
    DecodeReport& report = currentDecodeReport();
    // Cleared before the size check, so a refused decode does not show the figures of an earlier
    // one.
    report = DecodeReport{};
    if (!pictureSizeAllowed(target.targetWidth, target.targetHeight)) return E_OUTOFMEMORY;
    if (header.orientation != 1) return decodeTurned(data, size, header, target);
    return decodeStored(data, size, header, target);
}
