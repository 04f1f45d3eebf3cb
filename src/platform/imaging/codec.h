// The picture codecs behind the imaging objects: format sniffing, headers, and decoding a
// picture scaled to a target size into a window of it, row by row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/area_average.h"
#include "platform/types.h"

enum class PictureFormat { Unknown, Jpeg, Png, Gif, Bmp };

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0; // as the picture is shown (see orientation)
    int height = 0;
    bool hasAlpha = false;
    // The EXIF orientation every decode applies (see orientation.h): 1 for pixels shown as
    // they are stored; 5 to 8 have width and height swapped against the stored picture.
    int orientation = 1;
};

// The format from the first bytes, whatever the file is called.
PictureFormat sniffPictureFormat(const uint8_t* data, size_t size);

// Reads the header: S_OK with a size within the limits; E_FAIL for a broken or unsupported
// file; E_OUTOFMEMORY for a picture larger than the pixel limit.
HRESULT readPictureHeader(const uint8_t* data, size_t size, PictureHeader& header);

// Decodes the picture scaled to target.targetWidth x targetHeight and writes the window the
// target names, upright by the header's orientation. Failures as readPictureHeader; a
// picture that breaks off or is corrupt fails.
HRESULT decodePicture(const uint8_t* data, size_t size, const PictureHeader& header,
                      const ScaleTarget& target);

// The codecs. Each header reader fills width, height and hasAlpha.
HRESULT readJpegHeader(const uint8_t* data, size_t size, PictureHeader& header);
HRESULT decodeJpeg(const uint8_t* data, size_t size, const PictureHeader& header,
                   const ScaleTarget& target);
HRESULT readPngHeader(const uint8_t* data, size_t size, PictureHeader& header);
HRESULT decodePng(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target);
HRESULT readGifHeader(const uint8_t* data, size_t size, PictureHeader& header);
HRESULT decodeGif(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target);
HRESULT readBmpHeader(const uint8_t* data, size_t size, PictureHeader& header);
HRESULT decodeBmp(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target);

// True when width x height pixels are within the pixel limit and each side within the
// average's range.
bool pictureSizeAllowed(int64_t width, int64_t height);
// True when bytes more may be taken by one decode.
bool decodeMemoryAllowed(uint64_t bytes);

// The record of the calling thread's current decode (see lastDecodeReport).
struct DecodeReport;
DecodeReport& currentDecodeReport();
