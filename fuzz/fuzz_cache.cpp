// libFuzzer target: the bytes of a thumbnail cache file read into the worker's thumbnail as
// a pass reads it, then drawn into a grid cell as the pass draws it. A file is read only
// when its header is consistent and the pixels it promises are all there; then the pixels
// and the stamp are exactly the file's, and writing the thumbnail back gives the same
// header and pixels. Whatever the header claims, nothing is read or drawn past the data, and
// the thumbnail's buffer grows only for pixels the file really holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/frame_buffer.h"
#include "library/thumbnail_cache.h"
#include "platform/device_fs.h"
#include "platform/time.h"
#include "raster/image.h"
#include "scratch_device.h"

namespace {

uint32_t little32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Setup {
    ScratchDevice device;
    std::string host = device.root() + "/_x.jpg.zaz";
    std::u16string path = devicePathForHost(host);
    std::u16string copyPath = devicePathForHost(device.root() + "/_copy.jpg.zaz");
    std::string copyHost = device.root() + "/_copy.jpg.zaz";
    FrameBuffer fb;
    Image thumbnail; // kept from input to input, as the worker keeps its own
    Image grid;
    Setup() {
        thumbnail.create(fb, 58, 58, 0, false);
        grid.create(fb, 240, 200, 0, false);
    }
};

// What the reader must answer for these file bytes.
bool readable(const uint8_t* data, size_t size) {
    if (size < sizeof(ThumbnailCacheHeader)) return false;
    const int32_t width = static_cast<int32_t>(little32(data));
    const int32_t height = static_cast<int32_t>(little32(data + 4));
    const uint32_t length = little32(data + 8);
    if (width < 0 || height < 0 || width > 4096 || height > 4096) return false;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 != length) return false;
    return size - sizeof(ThumbnailCacheHeader) >= length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (!writeWholeFile(setup.host, data, size)) return 0;
    Image& thumbnail = setup.thumbnail;
    const int32_t oldWidth = thumbnail.width, oldHeight = thumbnail.height;
    const uint32_t oldBytes = thumbnail.pixelBytes;
    FILETIME stamp{};
    const bool read = readThumbnailCache(thumbnail, setup.path.c_str(), &stamp);
    if (read != readable(data, size)) std::abort();
    // Room is made only for pixels the file holds.
    if (thumbnail.pixelBytes > oldBytes && thumbnail.pixelBytes > size) std::abort();
    if (read) {
        const uint32_t length = little32(data + 8);
        if (thumbnail.width != static_cast<int32_t>(little32(data)) ||
            thumbnail.height != static_cast<int32_t>(little32(data + 4)) ||
            stamp.dwLowDateTime != little32(data + 12) ||
            stamp.dwHighDateTime != little32(data + 16))
            std::abort();
        if (length > 0 && (thumbnail.pixelBytes != length ||
                           std::memcmp(thumbnail.pixels, data + 20, length) != 0))
            std::abort();
        // Written back, the thumbnail is the same file but for the stamp of the new write.
        if (!writeThumbnailCache(thumbnail, setup.copyPath.c_str())) std::abort();
        Image again;
        again.create(setup.fb, 1, 1, 0, false);
        if (!readThumbnailCache(again, setup.copyPath.c_str(), nullptr) ||
            again.width != thumbnail.width || again.height != thumbnail.height ||
            (length > 0 && std::memcmp(again.pixels, data + 20, length) != 0))
            std::abort();
        cacheIsFresh(stamp, 40000.0);
    } else if (size >= sizeof(ThumbnailCacheHeader)) {
        if (static_cast<int64_t>(thumbnail.width) * thumbnail.height != 0) std::abort();
    } else if (thumbnail.width != oldWidth || thumbnail.height != oldHeight) {
        std::abort();
    }
    // The pass draws the middle of a thumbnail larger than its box, as every thumbnail that
    // came from a file.
    const int box = 58;
    int srcX = thumbnail.width > box ? (thumbnail.width - box) / 2 : 0;
    int srcY = thumbnail.height > box ? (thumbnail.height - box) / 2 : 0;
    setup.grid.drawImage(setup.fb, thumbnail, 3, 120, box, box, srcX, srcY, BlitMode::Copy, 32);
    setup.grid.drawImage(setup.fb, thumbnail, 200, 170, box, box, srcX, srcY, BlitMode::Blend, 20);
    return 0;
}
