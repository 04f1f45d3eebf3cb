// BMP, our own reader and writer. Reads 1, 2, 4 and 8-bit palette pictures (RLE4 and RLE8
// too), 16 and 32-bit ones with the default or given bit fields (alpha where a field says
// so), 24-bit ones, bottom-up or top-down, with the core, info and later headers. Rows are
// read straight from the file's bytes in the order the average wants them; RLE pictures
// are unpacked whole first. Writes 24-bit files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/byte_order.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/picture_writer.h"

namespace {
constexpr uint32_t compressionNone = 0;
constexpr uint32_t compressionRle8 = 1;
constexpr uint32_t compressionRle4 = 2;
constexpr uint32_t compressionBitFields = 3;
constexpr uint32_t compressionAlphaBitFields = 6;

// One colour field of a 16 or 32-bit pixel.
struct BitField {
    // A mask of 0 means the pixel has no such field, and expand then gives 0.
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maximum = 0; // the field's largest value
    // Finds the lowest set bit and the field's range: 0x03E0 gives shift 5 and maximum 31. Zero
    // returns early because the search for a set bit would have no end.
    void set(uint32_t m) {
        mask = m;
        shift = 0;
        maximum = 0;
        if (m == 0) return;
        while (((m >> shift) & 1) == 0) ++shift;
        maximum = m >> shift;
    }
    // Scales a field to 0..255 with rounding: 16 out of 31 gives (4080 + 15) / 31 = 132, and 31
    // gives 255. The 64-bit value keeps the product from overflowing for wide fields.
    uint8_t expand(uint32_t pixel) const {
        if (maximum == 0) return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + maximum / 2) / maximum);
    }
};

// What parseBmp learns from the headers. parseBmp relies on the defaults set here, so it needs a
// fresh object for each parse.
struct BmpInfo {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    uint32_t compression = 0;
    uint32_t dataOffset = 0;
    // Bytes of one stored row including its padding; not used for RLE data.
    uint64_t rowBytes = 0;
    bool hasAlpha = false;
    BitField red, green, blue, alpha;
    // Always 256 entries long, so an 8-bit index cannot run past it, whatever paletteCount says.
    uint8_t palette[256 * 4] = {}; // B, G, R, 255
    int paletteCount = 0;
};

// Parses the headers; false for anything not understood or not in the file.
bool parseBmp(const uint8_t* data, size_t size, BmpInfo& info) {
    // 26 bytes are the 14-byte file header and the smallest info header of 12. This also keeps
    // size - 14 below from wrapping.
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
    info.dataOffset = getLittle32(data + 10);
    const uint32_t headerSize = getLittle32(data + 14);
    if (headerSize < 12 || headerSize > size - 14) return false;
    const uint8_t* h = data + 14;
    // 64 bits, so that negating the lowest 32-bit height cannot overflow.
    int64_t width = 0, height = 0;
    int planes = 0;
    // True in the end only for the 12-byte header, whose palette entries take 3 bytes instead of
    // 4; the other branch clears it.
    bool core = headerSize < 40 && headerSize != 16 && headerSize != 64;
    if (headerSize == 12) {
        width = getLittle16(h + 4);
        height = static_cast<int16_t>(getLittle16(h + 6));
        planes = getLittle16(h + 8);
        info.bitsPerPixel = getLittle16(h + 10);
        info.compression = compressionNone;
    } else {
        if (headerSize < 16) return false;
        width = static_cast<int32_t>(getLittle32(h + 4));
        height = static_cast<int32_t>(getLittle32(h + 8));
        planes = getLittle16(h + 12);
        info.bitsPerPixel = getLittle16(h + 14);
        // A header may end before the compression field, and the pixels are then taken as
        // uncompressed.
        info.compression = headerSize >= 20 ? getLittle32(h + 16) : compressionNone;
        core = false;
    }
    if (planes != 1 || width <= 0 || height == 0) return false;
    // A negative height means that the rows are stored top-down.
    info.topDown = height < 0;
    if (height < 0) height = -height;
    if (!pictureSizeAllowed(width, height)) return false;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    const int bpp = info.bitsPerPixel;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    info.rowBytes = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;

    switch (info.compression) {
    case compressionNone:
        if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
            return false;
        }
        break;
    case compressionRle8:
        // RLE codes move upwards from the bottom row, so a top-down picture is refused.
        if (bpp != 8 || info.topDown) return false;
        break;
    case compressionRle4:
        if (bpp != 4 || info.topDown) return false;
        break;
    case compressionBitFields:
    case compressionAlphaBitFields:
        if (bpp != 16 && bpp != 32) return false;
        break;
    default:
        return false; // embedded JPEG or PNG, RLE24, Huffman
    }

    // Bit fields: inside a v2 or later header, or just after an info header.
    if (bpp == 16 || bpp == 32) {
        // The default fields are 5 bits per colour for 16-bit pixels and 8 bits for 32-bit ones.
        // hasAlpha stays false, as the spare bits are not declared to be alpha.
        if (info.compression == compressionNone) {
            if (bpp == 16) {
                info.red.set(0x7C00);
                info.green.set(0x03E0);
                info.blue.set(0x001F);
            } else {
                info.red.set(0x00FF0000);
                info.green.set(0x0000FF00);
                info.blue.set(0x000000FF);
            }
        } else {
            // The masks lie 40 bytes into the header in both cases: inside a longer header, or
            // right behind one of exactly 40 bytes.
            const uint8_t* masks = h + 40;
            const bool alphaField =
                info.compression == compressionAlphaBitFields || headerSize >= 56;
            const size_t maskBytes = alphaField ? 16 : 12;
            // Longer headers were checked against the file above, but masks behind a 40-byte
            // header lie outside that range and need this test of their own.
            if (headerSize < 40 || 14 + 40 + maskBytes > size) return false;
            info.red.set(getLittle32(masks));
            info.green.set(getLittle32(masks + 4));
            info.blue.set(getLittle32(masks + 8));
            if (alphaField) info.alpha.set(getLittle32(masks + 12));
            // An alpha field with mask 0 counts as none, and the picture is then opaque.
            info.hasAlpha = info.alpha.mask != 0;
        }
    }

    // The palette follows the headers (and the masks of an info header).
    if (bpp <= 8) {
        const size_t entryBytes = core ? 3 : 4;
        size_t paletteStart = 14 + headerSize;
        if (headerSize == 40 && (info.compression == compressionBitFields)) paletteStart += 12;
        uint32_t used = headerSize >= 36 ? getLittle32(h + 32) : 0;
        const uint32_t full = 1u << bpp;
        // Zero stands for a full palette, and a larger count is cut to what bpp bits can index.
        if (used == 0 || used > full) used = full;
        // Only entries that lie in the file before the pixels count.
        size_t end =
            std::min<size_t>(size, info.dataOffset > paletteStart ? info.dataOffset : size);
        // With a 40-byte header and pixels at 1078, the palette starts at 54 and (1078 - 54) / 4 =
        // 256 entries fit. A data offset not beyond the palette start puts no limit on it, and the
        // file's end serves instead.
        size_t available = end > paletteStart ? (end - paletteStart) / entryBytes : 0;
        info.paletteCount = static_cast<int>(std::min<size_t>(used, available));
        // Entries the file does not supply stay black and opaque, so a pixel with too high an
        // index still has a defined colour.
        for (int i = 0; i < 256; ++i) {
            uint8_t* c = info.palette + 4 * i;
            c[3] = 255;
            if (i < info.paletteCount) {
                const uint8_t* e = data + paletteStart + entryBytes * static_cast<size_t>(i);
                c[0] = e[0];
                c[1] = e[1];
                c[2] = e[2];
            }
        }
        if (info.paletteCount == 0) return false;
    }

    // Also keeps the subtraction below from wrapping. RLE data has no length known in advance, so
    // unpackRle checks its bounds as it reads.
    if (info.dataOffset >= size) return false;
    if (info.compression == compressionNone || info.compression == compressionBitFields ||
        info.compression == compressionAlphaBitFields) {
        // Every row must be in the file: a short file fails instead of showing garbage.
        const uint64_t needed = info.rowBytes * static_cast<uint64_t>(info.height);
        if (needed > size - info.dataOffset) return false;
    }
    return true;
}

// Unpacks RLE4 or RLE8 into one index per pixel, rows top-down. Pixels the codes skip keep
// index 0. False for codes that run past the data.
bool unpackRle(const uint8_t* data, size_t size, const BmpInfo& info, uint8_t* indices) {
    const bool four = info.compression == compressionRle4;
    const size_t width = static_cast<size_t>(info.width);
    const int height = info.height;
    size_t pos = info.dataOffset;
    int64_t x = 0, y = 0; // y counts rows from the bottom
    // Pixels beyond the right edge are dropped, but x still moves on; a run does not wrap into the
    // next row. The row is turned over here: y 0 goes to the last row of indices.
    auto put = [&](uint8_t index) {
        if (x < info.width && y < height) {
            indices[static_cast<size_t>(height - 1 - y) * width + static_cast<size_t>(x)] = index;
        }
        ++x;
    };
    // Filling the last row ends the picture too, so a missing end code is accepted once an end of
    // line or a move has passed the top.
    while (y < height) {
        if (pos + 2 > size) return false;
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // An RLE4 run alternates between the two halves of the byte, high half first:
                // count 5 with value 0x3A gives 3, 10, 3, 10, 3.
                put(four ? static_cast<uint8_t>((i & 1) == 0 ? value >> 4 : value & 0x0F) : value);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            return true;
        } else if (value == 2) { // move right and up
            if (pos + 2 > size) return false;
            // The move is relative and x is not reset. The skipped pixels keep the 0 that the
            // caller's calloc put there.
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else { // value literal pixels, padded to a 16-bit boundary
            // Two RLE4 pixels share a byte, so 5 literal pixels take 3 bytes, and one byte of
            // padding follows.
            const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : value;
            if (pos + bytes > size) return false;
            for (int i = 0; i < value; ++i) {
                const uint8_t b =
                    data[pos + (four ? static_cast<size_t>(i / 2) : static_cast<size_t>(i))];
                put(four ? static_cast<uint8_t>((i & 1) == 0 ? b >> 4 : b & 0x0F) : b);
            }
            // An odd byte count is followed by a padding byte. If that byte is cut off at the
            // file's end, the test at the top of the loop fails on the next code.
            pos += bytes + (bytes & 1);
        }
    }
    return true;
}

// Serves the file's rows from top to bottom, whatever their stored order. It holds the file's
// bytes and the BmpInfo by reference only, so both must outlive it. prepare has to succeed before
// the first nextRow, because it allocates the buffers.
class BmpRows final : public RowSource {
  public:
    BmpRows(const uint8_t* data, const BmpInfo& info) : data_(data), info_(info) {}
    ~BmpRows() {
        std::free(row_);
        std::free(indices_);
    }

    HRESULT prepare(const uint8_t* data, size_t size) {
        const size_t width = static_cast<size_t>(info_.width);
        // 32-bit pixels count as four channels even without alpha, which lets uncompressed rows be
        // handed out as they lie in the file.
        channels_ = (info_.bitsPerPixel == 32 || info_.hasAlpha) ? 4 : 3;
        // Uncompressed 32-bit and 24-bit pixels are stored as B, G, R already, so nextRow can
        // point into the file and no row buffer is needed.
        if (info_.bitsPerPixel == 32 && info_.compression == compressionNone) zeroCopy_ = true;
        if (info_.bitsPerPixel == 24) zeroCopy_ = true;
        if (!zeroCopy_) {
            if (!decodeMemoryAllowed(static_cast<uint64_t>(width) * 4)) return E_OUTOFMEMORY;
            // Four bytes per pixel cover both the three and the four-channel case.
            row_ = static_cast<uint8_t*>(std::malloc(width * 4));
            if (row_ == nullptr) return E_OUTOFMEMORY;
        }
        if (info_.compression == compressionRle4 || info_.compression == compressionRle8) {
            const uint64_t bytes = static_cast<uint64_t>(info_.width) * info_.height;
            if (!decodeMemoryAllowed(bytes)) return E_OUTOFMEMORY;
            // Zeroed, since unpackRle leaves skipped pixels untouched. On failure the destructor
            // frees whatever was allocated.
            indices_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
            if (indices_ == nullptr) return E_OUTOFMEMORY;
            if (!unpackRle(data, size, info_, indices_)) return E_FAIL;
        }
        return S_OK;
    }

    int layoutChannels() const { return channels_; }

    const uint8_t* nextRow() override {
        if (y_ >= info_.height) return nullptr;
        const int y = y_++;
        const size_t width = static_cast<size_t>(info_.width);
        // Unpacked RLE indices are already top-down, so they skip the row reversal below.
        if (indices_ != nullptr) {
            expandIndices(indices_ + static_cast<size_t>(y) * width);
            return row_;
        }
        // In a bottom-up file of height 10, picture row 0 is stored row 9.
        const int stored = info_.topDown ? y : info_.height - 1 - y;
        const uint8_t* p =
            data_ + info_.dataOffset + info_.rowBytes * static_cast<uint64_t>(stored);
        if (zeroCopy_) return p;
        const int bpp = info_.bitsPerPixel;
        if (bpp <= 8) {
            const int perByte = 8 / bpp;
            const unsigned mask = (1u << bpp) - 1;
            uint8_t* q = row_;
            for (size_t x = 0; x < width; ++x, q += 3) {
                // The leftmost pixel sits in the highest bits. At 2 bits per pixel x = 1 gives 8 -
                // 2 * 2 = 4, so bits 4 and 5 are taken.
                const unsigned shift =
                    static_cast<unsigned>(8 - bpp * (1 + static_cast<int>(x % perByte)));
                const unsigned index = (p[x / perByte] >> shift) & mask;
                std::memcpy(q, info_.palette + 4 * index, 3);
            }
        } else {
            const int bytes = bpp / 8;
            uint8_t* q = row_;
            for (size_t x = 0; x < width; ++x, p += bytes, q += channels_) {
                const uint32_t pixel = bytes == 2 ? getLittle16(p) : getLittle32(p);
                q[0] = info_.blue.expand(pixel);
                q[1] = info_.green.expand(pixel);
                q[2] = info_.red.expand(pixel);
                // 32-bit fields without an alpha mask still fill the fourth channel, with 255.
                if (channels_ == 4) q[3] = info_.hasAlpha ? info_.alpha.expand(pixel) : 255;
            }
        }
        return row_;
    }

  private:
    void expandIndices(const uint8_t* indices) {
        uint8_t* q = row_;
        for (int x = 0; x < info_.width; ++x, q += 3)
            std::memcpy(q, info_.palette + 4 * indices[x], 3);
    }

    const uint8_t* data_;
    const BmpInfo& info_;
    uint8_t* row_ = nullptr;
    uint8_t* indices_ = nullptr;
    bool zeroCopy_ = false;
    int channels_ = 3;
    int y_ = 0;
};
} // namespace

// Runs the full parse, so a file whose pixel rows are cut short is refused here already and not
// only at decoding.
HRESULT readBmpHeader(const uint8_t* data, size_t size, PictureHeader& header) {
    auto info = std::make_unique<BmpInfo>();
    if (!parseBmp(data, size, *info)) return E_FAIL;
    header.width = info->width;
    header.height = info->height;
    header.hasAlpha = info->hasAlpha;
    return S_OK;
}

// Parses again, as PictureHeader does not carry offsets, masks or palette. Then BmpRows feeds
// scaleRows one row at a time.
HRESULT decodeBmp(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target) {
    auto info = std::make_unique<BmpInfo>();
    if (!parseBmp(data, size, *info)) return E_FAIL;
    // The caller's header must belong to these bytes, so differing sizes are refused.
    if (info->width != header.width || info->height != header.height) return E_FAIL;
    // info is declared before rows and therefore destroyed after it, which the reference inside
    // BmpRows needs.
    BmpRows rows(data, *info);
    HRESULT hr = rows.prepare(data, size);
    if (FAILED(hr)) return hr;
    DecodeReport& report = currentDecodeReport();
    report.sourceWidth = info->width;
    report.sourceHeight = info->height;
    SourceLayout layout;
    layout.width = info->width;
    layout.height = info->height;
    layout.channels = rows.layoutChannels();
    layout.hasAlpha = info->hasAlpha;
    return scaleRows(rows, layout, target);
}

// The BMP writer: 24 bits, rows bottom-up, each row put in its place as it comes.
namespace {

// Takes rows from the top down and seeks to each one's place in a bottom-up file, so the file must
// be seekable. The FILE stays the caller's: neither finish nor the destructor closes it.
class BmpWriter final : public PictureWriter {
  public:
    ~BmpWriter() override { std::free(row_); }
    bool start(FILE* file, int width, int height) {
        file_ = file;
        width_ = width;
        height_ = height;
        rowBytes_ = ((static_cast<uint64_t>(width) * 24 + 31) / 32) * 4;
        // 54 bytes are the 14-byte file header and the 40-byte info header. At 5 x 10 pixels a row
        // takes 16 bytes and the file 54 + 160 = 214.
        const uint64_t fileSize = 54 + rowBytes_ * static_cast<uint64_t>(height);
        // The size field in the header has only 32 bits.
        if (fileSize > 0xFFFFFFFFu) return false;
        // Zeroed once. Later copies write only width * 3 bytes, so the padding at the end of each
        // row stays 0.
        row_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes_), 1));
        if (row_ == nullptr) return false;
        uint8_t header[54] = {};
        header[0] = 'B';
        header[1] = 'M';
        putLittle32(header + 2, static_cast<uint32_t>(fileSize));
        putLittle32(header + 10, 54);
        putLittle32(header + 14, 40);
        putLittle32(header + 18, static_cast<uint32_t>(width));
        // The positive height declares bottom-up rows, which the offsets in writeRows must match.
        putLittle32(header + 22, static_cast<uint32_t>(height));
        putLittle16(header + 26, 1);
        putLittle16(header + 28, 24);
        putLittle32(header + 34, static_cast<uint32_t>(rowBytes_ * static_cast<uint64_t>(height)));
        return std::fwrite(header, 1, sizeof header, file) == sizeof header;
    }
    int channels() const override { return 3; }
    // May be called repeatedly with any number of rows; nextRow_ carries the position on. More
    // rows than the height fail, though those before them are already written.
    bool writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override {
        for (int i = 0; i < count; ++i, ++nextRow_) {
            if (nextRow_ >= height_) return false;
            std::memcpy(row_, rows + stride * i, static_cast<size_t>(width_) * 3);
            // The first of 10 rows of 16 bytes goes to 54 + 16 * 9 = 198, the last one to 54,
            // right behind the header.
            const uint64_t at = 54 + rowBytes_ * static_cast<uint64_t>(height_ - 1 - nextRow_);
            if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
            if (std::fwrite(row_, 1, static_cast<size_t>(rowBytes_), file_) != rowBytes_) {
                return false;
            }
        }
        return true;
    }
    // Fails when rows are missing, because their places in the file were not written.
    bool finish() override { return nextRow_ == height_ && std::fflush(file_) == 0; }

  private:
    FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int nextRow_ = 0;
    uint64_t rowBytes_ = 0;
    uint8_t* row_ = nullptr;
};
} // namespace

// The last argument is ignored, as the output is 24-bit in either case. Null means that the size
// did not fit, memory ran out or the header could not be written; part of the header may then be
// in the file.
std::unique_ptr<PictureWriter> createBmpWriter(FILE* file, int width, int height, bool) {
    auto writer = std::make_unique<BmpWriter>();
    if (!writer->start(file, width, height)) return nullptr;
    return writer;
}
