// The EXIF block of a JPEG (an APP1 segment "Exif" holding a TIFF structure): its
// Orientation and its embedded thumbnail. Every offset is checked against the segment, the
// walk visits a bounded number of IFDs, and a block that does not hold together counts as
// absent.
#pragma once

#include <cstddef>
#include <cstdint>

// The TIFF structure inside the first EXIF segment of a JPEG: where it starts in data and
// how many bytes the segment leaves it. False when the JPEG has none before its picture data.
bool findExifTiff(const uint8_t* data, size_t size, size_t& offset, size_t& length);

// The Orientation (tag 0x0112 of IFD0) of a JPEG's EXIF block, 1 to 8; 1 when there is no
// block, no tag, or the block is broken.
int readExifOrientation(const uint8_t* data, size_t size);

// The embedded EXIF thumbnail of a JPEG: where its own JPEG data lies inside data (IFD1's
// tags 0x0201 and 0x0202). False when there is none.
bool findExifThumbnail(const uint8_t* data, size_t size, size_t& offset, size_t& length);
