// PNG through libpng: every colour type and depth expanded to B, G, R (and A where the file
// has an alpha channel or a tRNS chunk), read row by row into the area average; interlaced
// pictures need the whole picture and count against the memory limit. Every libpng call
// runs inside one function per direction that holds the setjmp and owns no C++ objects.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "platform/imaging/codec.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/picture_writer.h"

namespace {
// The state of one decode, handed to libpng as both its error pointer and its read pointer. It
// lives on the heap, so what a step stored before an error is still there after the jump; a
// changed local variable of the function with the setjmp would have no certain value.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    jmp_buf jump;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool hasAlpha = false;
    bool interlaced = false;
    uint8_t* row = nullptr;     // one row, for pictures read row by row
    uint8_t* picture = nullptr; // the whole picture, for interlaced ones
    png_bytep* rowPointers = nullptr;
};

// libpng requires that an error handler does not return. The jump lands in the runPngStep call now
// running, whose setjmp filled d->jump.
void pngError(png_structp png, png_const_charp) {
    auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
    longjmp(d->jump, 1);
}

// Shared by both directions. Passing no handler would let libpng print its warnings to the
// standard error.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t bytes) {
    auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
    // position never passes size, so the subtraction cannot wrap. With size 100 and position 96, a
    // request for 8 bytes is more than the 4 left; png_error does not return, so the copy is not
    // reached.
    if (bytes > d->size - d->position) png_error(png, "end of file");
    std::memcpy(out, d->data + d->position, bytes);
    d->position += bytes;
}

// Chunks that cost time and change nothing the program shows.
const png_byte ignoredChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0";

enum class PngStep { Open, Row, Picture };

// The one function that catches libpng's errors on reading.
bool runPngStep(PngDecode* d, PngStep step) {
    // Set anew for each step, because a jmp_buf is dead once the function that filled it has
    // returned. The locals below are plain numbers, so a jump skips no destructor.
    if (setjmp(d->jump) != 0) return false;
    switch (step) {
    case PngStep::Open: {
        d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, pngError, pngWarning);
        if (d->png == nullptr) return false;
        d->info = png_create_info_struct(d->png);
        if (d->info == nullptr) return false;
        png_set_read_fn(d->png, d, pngRead);
        // Each name takes 5 bytes, four letters and a zero. The array is 6 * 5 bytes plus the
        // literal's own zero, and 31 / 5 gives 6 names. The call has to come before png_read_info,
        // which already meets such chunks.
        png_set_keep_unknown_chunks(d->png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks,
                                    static_cast<int>(sizeof ignoredChunks / 5));
        png_read_info(d->png, d->info);
        const int colourType = png_get_color_type(d->png, d->info);
        const int bitDepth = png_get_bit_depth(d->png, d->info);
        const bool transparency = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
        // The conversions are chosen from the file's own type and depth, read above. A 4-bit grey
        // picture with a tRNS chunk is widened to 8 bits, gains alpha, then has its grey repeated
        // into three colours: 4 channels.
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
        if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(d->png);
        }
        if (transparency) png_set_tRNS_to_alpha(d->png);
        if (bitDepth == 16) png_set_strip_16(d->png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(d->png);
        png_set_bgr(d->png);
        d->interlaced = png_get_interlace_type(d->png, d->info) != PNG_INTERLACE_NONE;
        if (d->interlaced) png_set_interlace_handling(d->png);
        // Applies the conversions to info, so it must follow all of them and precede the channel
        // count below. Read earlier, a palette picture would report 1 channel instead of 3 or 4.
        png_read_update_info(d->png, d->info);
        // PNG limits both sides to 2^31 - 1, so they fit an int.
        d->width = static_cast<int>(png_get_image_width(d->png, d->info));
        d->height = static_cast<int>(png_get_image_height(d->png, d->info));
        d->channels = png_get_channels(d->png, d->info);
        d->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
        break;
    }
    case PngStep::Row:
        png_read_row(d->png, d->row, nullptr);
        break;
    case PngStep::Picture:
        png_read_image(d->png, d->rowPointers);
        break;
    }
    return true;
}

// Frees the decode on every way out of the two functions below, after a failed step too: whatever
// was not reached is still null, and free accepts null.
struct PngDecodeOwner {
    PngDecode* d;
    explicit PngDecodeOwner(PngDecode* decode) : d(decode) {}
    ~PngDecodeOwner() {
        if (d->png != nullptr)
            png_destroy_read_struct(&d->png, d->info != nullptr ? &d->info : nullptr, nullptr);
        std::free(d->row);
        std::free(d->picture);
        std::free(d->rowPointers);
        delete d;
    }
};

// The data is borrowed, not copied, and must outlive d. On failure d is null and there is nothing
// to free.
HRESULT openPng(PngDecode*& d, const uint8_t* data, size_t size) {
    d = new (std::nothrow) PngDecode();
    if (d == nullptr) return E_OUTOFMEMORY;
    d->data = data;
    d->size = size;
    return S_OK;
}

// Hands the scaler one row per call. A picture that is not interlaced reuses one buffer, so a row
// is good only until the next call. Null means either the end or a failed read. It borrows the
// decode, which must outlive it.
class PngRows final : public RowSource {
  public:
    explicit PngRows(PngDecode* d) : d_(d) {}
    const uint8_t* nextRow() override {
        if (next_ >= d_->height) return nullptr;
        const size_t rowBytes = static_cast<size_t>(d_->width) * static_cast<size_t>(d_->channels);
        if (d_->interlaced) return d_->picture + rowBytes * static_cast<size_t>(next_++);
        if (!runPngStep(d_, PngStep::Row)) return nullptr;
        ++next_;
        return d_->row;
    }

  private:
    PngDecode* d_;
    int next_ = 0;
};
} // namespace

// Stops before the pixel data: the Open step reads only the chunks ahead of it, so no row buffer
// is needed.
HRESULT readPngHeader(const uint8_t* data, size_t size, PictureHeader& header) {
    PngDecode* d = nullptr;
    if (FAILED(openPng(d, data, size))) return E_OUTOFMEMORY;
    PngDecodeOwner owner(d);
    if (!runPngStep(d, PngStep::Open)) return E_FAIL;
    if (d->channels != 3 && d->channels != 4) return E_FAIL;
    header.width = d->width;
    header.height = d->height;
    header.hasAlpha = d->hasAlpha;
    return S_OK;
}

HRESULT decodePng(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target) {
    PngDecode* d = nullptr;
    if (FAILED(openPng(d, data, size))) return E_OUTOFMEMORY;
    PngDecodeOwner owner(d);
    if (!runPngStep(d, PngStep::Open)) return E_FAIL;
    // The file is opened afresh here, so its size is compared with the header the caller passed
    // before any pixel memory is taken.
    if ((d->channels != 3 && d->channels != 4) || d->width != header.width ||
        d->height != header.height) {
        return E_FAIL;
    }
    // Counted in 64 bits so that the memory check sees the true total: 40000 x 30000 with alpha is
    // 4,800,000,000 bytes, more than 32 bits hold.
    const uint64_t rowBytes = static_cast<uint64_t>(d->width) * static_cast<uint64_t>(d->channels);
    if (d->interlaced) {
        // Adam7 spreads every row over seven passes: the whole picture is needed at once.
        const uint64_t total = rowBytes * static_cast<uint64_t>(d->height);
        if (!decodeMemoryAllowed(total + sizeof(png_bytep) * static_cast<uint64_t>(d->height))) {
            return E_OUTOFMEMORY;
        }
        d->picture = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
        d->rowPointers = static_cast<png_bytep*>(
            std::malloc(sizeof(png_bytep) * static_cast<size_t>(d->height)));
        // If only one of the two was allocated, the owner frees it.
        if (d->picture == nullptr || d->rowPointers == nullptr) return E_OUTOFMEMORY;
        for (int y = 0; y < d->height; ++y) {
            d->rowPointers[y] = d->picture + static_cast<size_t>(rowBytes) * static_cast<size_t>(y);
        }
        // All passes are done before scaling starts; nextRow then just hands out addresses in the
        // picture.
        if (!runPngStep(d, PngStep::Picture)) return E_FAIL;
    } else {
        d->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes)));
        if (d->row == nullptr) return E_OUTOFMEMORY;
    }
    DecodeReport& report = currentDecodeReport();
    report.sourceWidth = d->width;
    report.sourceHeight = d->height;
    PngRows rows(d);
    SourceLayout layout;
    layout.width = d->width;
    layout.height = d->height;
    layout.channels = d->channels;
    layout.hasAlpha = d->hasAlpha;
    return scaleRows(rows, layout, target);
}

// The PNG writer: 8-bit RGB, or RGBA with alpha.
namespace {
// The state of one writer. rows, stride and count are the arguments of a Rows step, passed through
// here because runPngWriteStep takes only the state and the step; the rows need to last just for
// that call.
struct PngEncode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    jmp_buf jump;
    FILE* file = nullptr;
    int width = 0;
    int height = 0;
    bool alpha = false;
    const uint8_t* rows = nullptr;
    ptrdiff_t stride = 0;
    int count = 0;
};

// Separate from pngError because the error pointer is untyped and here leads to a PngEncode.
void pngWriteError(png_structp png, png_const_charp) {
    auto* e = static_cast<PngEncode*>(png_get_error_ptr(png));
    longjmp(e->jump, 1);
}

enum class PngWriteStep { Start, Rows, Finish };

// The one function that catches libpng's errors on writing.
bool runPngWriteStep(PngEncode* e, PngWriteStep step) {
    if (setjmp(e->jump) != 0) return false;
    switch (step) {
    case PngWriteStep::Start:
        e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, e, pngWriteError, pngWarning);
        if (e->png == nullptr) return false;
        e->info = png_create_info_struct(e->png);
        if (e->info == nullptr) return false;
        png_init_io(e->png, e->file);
        png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(e->width),
                     static_cast<png_uint_32>(e->height), 8,
                     e->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(e->png, e->info);
        // Rows come in as B, G, R; libpng swaps them to the file's R, G, B.
        png_set_bgr(e->png);
        break;
    case PngWriteStep::Rows:
        for (int i = 0; i < e->count; ++i) {
            // The stride is signed, so a negative one walks upwards through memory from the first
            // row. libpng converts a copy of the row, so the cast does not let it change the
            // caller's pixels.
            png_write_row(e->png, const_cast<png_bytep>(e->rows + e->stride * i));
        }
        break;
    case PngWriteStep::Finish:
        // Writes the closing chunk, so finish has to follow the last row.
        png_write_end(e->png, nullptr);
        break;
    }
    return true;
}

// Runs start once, then writeRows as often as needed, then finish. libpng keeps the address of e_,
// so the object must stay where it is; the unique_ptr can move without moving it. Destroying a
// writer before finish frees libpng's memory but leaves the picture incomplete.
class PngWriter final : public PictureWriter {
  public:
    ~PngWriter() override {
        if (e_.png != nullptr) {
            png_destroy_write_struct(&e_.png, e_.info != nullptr ? &e_.info : nullptr);
        }
    }
    bool start(FILE* file, int width, int height, bool alpha) {
        e_.file = file;
        e_.width = width;
        e_.height = height;
        e_.alpha = alpha;
        return runPngWriteStep(&e_, PngWriteStep::Start);
    }
    int channels() const override { return e_.alpha ? 4 : 3; }
    bool writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override {
        e_.rows = rows;
        e_.stride = stride;
        e_.count = count;
        return runPngWriteStep(&e_, PngWriteStep::Rows);
    }
    bool finish() override { return runPngWriteStep(&e_, PngWriteStep::Finish); }

  private:
    PngEncode e_;
};
} // namespace

std::unique_ptr<PictureWriter> createPngWriter(FILE* file, int width, int height, bool withAlpha) {
    auto writer = std::make_unique<PngWriter>();
    // After a failed start the writer's destructor releases whatever libpng had already created.
    if (!writer->start(file, width, height, withAlpha)) return nullptr;
    return writer;
}
