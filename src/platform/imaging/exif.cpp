// The EXIF block of a JPEG: the segment walk up to the picture data, and a TIFF reader whose
// every read is checked against the segment's length, in either byte order.
#include "platform/imaging/exif.h"

#include <cstring>

namespace {
// A TIFF structure of size bytes; offsets inside it are counted from its first byte.
struct Tiff {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    bool little = false;

    bool read16(uint64_t at, uint32_t& value) const {
        if (at > size || size - at < 2) return false;
        const uint8_t* p = bytes + at;
        value = little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
        return true;
    }
    bool read32(uint64_t at, uint32_t& value) const {
        if (at > size || size - at < 4) return false;
        const uint8_t* p = bytes + at;
        const uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
        value = little ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24))
                       : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
        return true;
    }
};

bool openTiff(const uint8_t* bytes, size_t size, Tiff& tiff) {
    if (size < 8) return false;
    if (bytes[0] == 'I' && bytes[1] == 'I') {
        tiff.little = true;
    } else if (bytes[0] == 'M' && bytes[1] == 'M') {
        tiff.little = false;
    } else {
        return false;
    }
    tiff.bytes = bytes;
    tiff.size = size;
    uint32_t magic = 0;
    return tiff.read16(2, magic) && magic == 42;
}

// An IFD at offset: its entry count, when the count and all its entries lie inside the
// structure (the 8-byte header is never an IFD).
bool ifdEntries(const Tiff& tiff, uint64_t offset, uint32_t& count) {
    if (offset < 8 || !tiff.read16(offset, count)) return false;
    return offset + 2 + 12 * static_cast<uint64_t>(count) <= tiff.size;
}

// The n-th IFD of the chain that starts at the header's first (n = 0). A chain that comes
// back to an IFD it has passed, or leaves the structure, ends there.
bool nthIfd(const Tiff& tiff, int n, uint64_t& offset) {
    constexpr int longestChain = 4;
    if (n < 0 || n >= longestChain) return false;
    uint64_t seen[longestChain] = {};
    uint32_t next = 0;
    if (!tiff.read32(4, next)) return false;
    for (int i = 0;; ++i) {
        uint32_t count = 0;
        if (next == 0 || !ifdEntries(tiff, next, count)) return false;
        for (int j = 0; j < i; ++j)
            if (seen[j] == next) return false;
        seen[i] = next;
        if (i == n) {
            offset = next;
            return true;
        }
        if (!tiff.read32(next + 2 + 12 * static_cast<uint64_t>(count), next)) return false;
    }
}

// The value of a SHORT or LONG tag with at least one value (the first one).
bool tagNumber(const Tiff& tiff, uint64_t ifd, uint32_t tag, uint32_t& value) {
    uint32_t count = 0;
    if (!ifdEntries(tiff, ifd, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + 12 * static_cast<uint64_t>(i);
        uint32_t entryTag = 0, type = 0, values = 0;
        if (!tiff.read16(entry, entryTag) || entryTag != tag) continue;
        if (!tiff.read16(entry + 2, type) || !tiff.read32(entry + 4, values) || values == 0) {
            return false;
        }
        if (type == 3) return tiff.read16(entry + 8, value);
        if (type == 4) return tiff.read32(entry + 8, value);
        return false;
    }
    return false;
}

bool exifTiff(const uint8_t* data, size_t size, Tiff& tiff) {
    size_t offset = 0, length = 0;
    return findExifTiff(data, size, offset, length) && openTiff(data + offset, length, tiff);
}
} // namespace

bool findExifTiff(const uint8_t* data, size_t size, size_t& offset, size_t& length) {
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length of their own
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false; // picture data: no EXIF after it
        const size_t segment = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
        if (segment < 2 || segment > size - pos - 2) return false;
        const uint8_t* body = data + pos + 4;
        const size_t bodySize = segment - 2;
        if (marker == 0xE1 && bodySize >= 6 + 8 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            offset = pos + 4 + 6;
            length = bodySize - 6;
            return true;
        }
        pos += 2 + segment;
    }
    return false;
}

int readExifOrientation(const uint8_t* data, size_t size) {
    Tiff tiff;
    uint64_t ifd0 = 0;
    uint32_t value = 0;
    if (!exifTiff(data, size, tiff) || !nthIfd(tiff, 0, ifd0) ||
        !tagNumber(tiff, ifd0, 0x0112, value) || value < 1 || value > 8) {
        return 1;
    }
    return static_cast<int>(value);
}

bool findExifThumbnail(const uint8_t* data, size_t size, size_t& offset, size_t& length) {
    Tiff tiff;
    uint64_t ifd1 = 0;
    uint32_t thumbOffset = 0, thumbLength = 0;
    if (!exifTiff(data, size, tiff) || !nthIfd(tiff, 1, ifd1) ||
        !tagNumber(tiff, ifd1, 0x0201, thumbOffset) ||
        !tagNumber(tiff, ifd1, 0x0202, thumbLength)) {
        return false;
    }
    if (thumbOffset < 8 || thumbLength < 4 ||
        static_cast<uint64_t>(thumbOffset) + thumbLength > tiff.size) {
        return false;
    }
    const uint8_t* thumb = tiff.bytes + thumbOffset;
    if (thumb[0] != 0xFF || thumb[1] != 0xD8) return false;
    offset = static_cast<size_t>(thumb - data);
    length = thumbLength;
    return true;
}
