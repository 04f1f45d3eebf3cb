// The thumbnail cache: one small file per picture in the cache folder holding the
// thumbnail's raw RGB565 pixels behind a 20-byte header.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct Image;

// The header at the start of every cache file (little-endian, no padding).
struct ThumbnailCacheHeader {
    int32_t width;
    int32_t height;
    uint32_t dataLength;
    uint32_t stampLow;
    uint32_t stampHigh;
};
static_assert(sizeof(ThumbnailCacheHeader) == 20);

// buffer (260 characters) receives "<cache folder>" + the picture path with its backslashes
// turned into underscores + ".zaz". False (buffer empty) when the name would not fit.
bool cacheFileName(const char16_t* picturePath, char16_t* buffer);
bool writeThumbnailCache(const Image& thumbnail, const char16_t* cachePath);
// A whole, consistent file read into the Image: dataLength must be width x height x 2 of a
// picture of sensible size, and the file must hold exactly that many pixel bytes.
bool readThumbnailCache(Image& thumbnail, const char16_t* cachePath, FILETIME* stamp);
// True when a cache file stamped stamp is newer than a picture last written at pictureTime.
bool cacheIsFresh(const FILETIME& stamp, double pictureTime);
// Deletes the cache files of the pictures now listed.
void deleteListedCacheFiles();
// buffer holds 260 characters; it receives "\<first storage card>\_cache\" or "\_cache\".
void chooseDefaultCacheFolder(char16_t* buffer);
