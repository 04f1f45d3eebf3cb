#include "library/thumbnail_cache.h"

#include <cstdio>
#include <cstring>

#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "library/file_list.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/handle_table.h"
#include "platform/time.h"
#include "platform/wide_string.h"
#include "raster/image.h"

namespace {

// Thumbnails are small; a header claiming more than this is not one of ours.
constexpr int32_t largestThumbnailSide = 4096;

} // namespace

bool cacheFileName(const char16_t* picturePath, char16_t* buffer) {
    char16_t name[MAX_PATH];
    buffer[0] = 0;
    if (formatWide(name, MAX_PATH, u"%s.zaz", picturePath) < 0) return false;
    size_t length = wideLength(name);
    for (size_t i = 0; i + 4 < length; ++i) {
        if (name[i] == u'\\') name[i] = u'_';
    }
    if (formatWide(buffer, MAX_PATH, u"%s%s", cacheFolderPath, name) < 0) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

bool writeThumbnailCache(const Image& thumbnail, const char16_t* cachePath) {
    if (thumbnail.pixels == nullptr || thumbnail.pixelBytes == 0) return false;
    // The pixels in use are width x height; an Image left empty by a failed decode is stored
    // as an empty thumbnail, so the picture is not decoded again until it changes.
    uint64_t bytes = static_cast<uint64_t>(thumbnail.width < 0 ? 0 : thumbnail.width) *
                     static_cast<uint64_t>(thumbnail.height < 0 ? 0 : thumbnail.height) * 2;
    if (bytes > thumbnail.pixelBytes) return false;
    const uint32_t dataLength = static_cast<uint32_t>(bytes);
    SYSTEMTIME now;
    FILETIME stamp = {};
    GetLocalTime(&now);
    SystemTimeToFileTime(&now, &stamp);
    unsigned char header[sizeof(ThumbnailCacheHeader)];
    putLittle32(header, static_cast<uint32_t>(thumbnail.width));
    putLittle32(header + 4, static_cast<uint32_t>(thumbnail.height));
    putLittle32(header + 8, dataLength);
    putLittle32(header + 12, stamp.dwLowDateTime);
    putLittle32(header + 16, stamp.dwHighDateTime);
    HANDLE file = CreateFileW(cachePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, header, sizeof header, &written, nullptr) &&
              WriteFile(file, thumbnail.pixels, dataLength, &written, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

bool readThumbnailCache(Image& thumbnail, const char16_t* cachePath, FILETIME* stamp) {
    if (thumbnail.pixels == nullptr || thumbnail.pixelBytes == 0) return false;
    FILE* file = _wfopen(cachePath, u"rb");
    if (file == nullptr) return false;
    // Two reads straight into place, the header and the pixels: a buffer would only add a
    // copy, a size query and a seek back at the close.
    std::setvbuf(file, nullptr, _IONBF, 0);
    unsigned char header[sizeof(ThumbnailCacheHeader)];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        return false;
    }
    const int32_t width = static_cast<int32_t>(getLittle32(header));
    const int32_t height = static_cast<int32_t>(getLittle32(header + 4));
    const uint32_t dataLength = getLittle32(header + 8);
    // A header whose length disagrees with its size, or whose size no thumbnail has, belongs
    // to a damaged or foreign file: it is unreadable, and rebuilt by the caller.
    if (width < 0 || height < 0 || width > largestThumbnailSide || height > largestThumbnailSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 != dataLength) {
        std::fclose(file);
        thumbnail.width = thumbnail.height = 0;
        return false;
    }
    // Pixels the file does not hold are not made room for: a short file with a large but
    // consistent header would otherwise grow the thumbnail's buffer for nothing. (A buffer
    // already large enough, as it is for every thumbnail of one grid, needs no look.)
    if (dataLength > thumbnail.pixelBytes) {
        const long start = std::ftell(file);
        long end = -1;
        if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
        if (start < 0 || end < start || static_cast<uint64_t>(end - start) < dataLength ||
            std::fseek(file, start, SEEK_SET) != 0) {
            std::fclose(file);
            thumbnail.width = thumbnail.height = 0;
            return false;
        }
    }
    thumbnail.alphaBytes = 0;
    if (dataLength > 0 && !thumbnail.growPixels(dataLength)) {
        thumbnail.width = thumbnail.height = 0;
        std::fclose(file);
        return false;
    }
    thumbnail.width = width;
    thumbnail.height = height;
    // An empty thumbnail keeps its buffer for the next one.
    if (dataLength > 0) thumbnail.pixelBytes = dataLength;
    if (stamp != nullptr) {
        stamp->dwLowDateTime = getLittle32(header + 12);
        stamp->dwHighDateTime = getLittle32(header + 16);
    }
    bool whole = std::fread(thumbnail.pixels, 1, dataLength, file) == dataLength;
    std::fclose(file);
    if (!whole) thumbnail.width = thumbnail.height = 0;
    return whole;
}

bool cacheIsFresh(const FILETIME& stamp, double pictureTime) {
    SYSTEMTIME time;
    double stampDate = 0;
    if (!FileTimeToSystemTime(&stamp, &time) || !SystemTimeToVariantTime(&time, &stampDate)) {
        return false;
    }
    return stampDate > pictureTime;
}

void deleteListedCacheFiles() {
    char16_t name[MAX_PATH];
    for (const PictureEntry& entry : fileList) {
        if (cacheFileName(entry.path.c_str(), name)) DeleteFileW(name);
    }
}

void chooseDefaultCacheFolder(char16_t* buffer) {
    wideCopy(buffer, MAX_PATH, u"\\_cache\\");
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"\\*.*", &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (debugOn) logMessage(u"FTF:%s", data.cFileName);
        DWORD wanted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
        if ((data.dwFileAttributes & wanted) == wanted &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            // A card name too long for the path keeps the folder in the root.
            if (formatWide(buffer, MAX_PATH, u"\\%s\\_cache\\", data.cFileName) < 0) {
                wideCopy(buffer, MAX_PATH, u"\\_cache\\");
            }
            break;
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
}
