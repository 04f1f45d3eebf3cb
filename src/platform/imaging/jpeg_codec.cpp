// JPEG through libjpeg-turbo: DCT-domain scaling to the smallest of 1/8, 1/4, 1/2 and 1 that
// covers the target, the first DC scans only of a progressive picture wanted at 1/8, and the
// JPEG writer. Every libjpeg call runs inside one function per direction that holds the
// setjmp and owns no C++ objects.
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The platform's own names first: libjpeg's headers define TRUE and FALSE only when they
// are not names already.
#include "platform/imaging/codec.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/picture_writer.h"

#include <jpeglib.h>

#include <jerror.h>

namespace {
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Warnings are counted, except that a file ending before its picture does is a failure: a
// broken file shows nothing.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
    cinfo->err->num_warnings++;
}

void jpegOutputMessage(j_common_ptr) {}

void setUpErrors(JpegErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegOutputMessage;
}

long memoryForLibjpeg() {
    uint64_t limit = imagingMemoryLimit();
    if (limit == 0) limit = 1; // 0 would mean "no limit" to libjpeg
    return limit > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(limit);
}

constexpr int batchCapacity = 16;

// Everything one decode holds; plain data, so the guarded function may jump over its use.
struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    int scaleDenominator = 1;
    bool firstScanOnly = false;
    bool cmyk = false;
    uint8_t* batch = nullptr;
    JSAMPROW rows[batchCapacity] = {};
    int batchRows = 0;
    JDIMENSION rowsRead = 0;
};

enum class JpegStep { Open, Start, ReadBatch };

bool allComponentsHaveDc(const jpeg_decompress_struct& cinfo) {
    if (cinfo.coef_bits == nullptr) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.coef_bits[c][0] < 0) return false;
    return true;
}

// The one function that catches libjpeg's errors.
bool runJpegStep(JpegDecode* d, JpegStep step) {
    if (setjmp(d->err.jump) != 0) return false;
    jpeg_decompress_struct* cinfo = &d->cinfo;
    switch (step) {
    case JpegStep::Open:
        cinfo->err = &d->err.pub;
        jpeg_create_decompress(cinfo);
        d->created = true;
        cinfo->mem->max_memory_to_use = memoryForLibjpeg();
        jpeg_mem_src(cinfo, d->data, static_cast<unsigned long>(d->size));
        jpeg_read_header(cinfo, TRUE);
        break;
    case JpegStep::Start:
        cinfo->scale_num = 1;
        cinfo->scale_denom = static_cast<unsigned>(d->scaleDenominator);
        cinfo->out_color_space = d->cmyk ? JCS_CMYK : JCS_EXT_BGR;
        if (d->firstScanOnly) {
            // A 1/8 picture is made of the DC coefficients alone: read scans until every
            // component has had its first DC scan, then show what is there.
            cinfo->buffered_image = TRUE;
            cinfo->do_block_smoothing = FALSE;
            jpeg_start_decompress(cinfo);
            for (;;) {
                int result = jpeg_consume_input(cinfo);
                if (result == JPEG_SUSPENDED || result == JPEG_REACHED_EOI) break;
                if (result == JPEG_SCAN_COMPLETED && allComponentsHaveDc(*cinfo)) break;
            }
            jpeg_start_output(cinfo, cinfo->input_scan_number);
        } else {
            jpeg_start_decompress(cinfo);
        }
        break;
    case JpegStep::ReadBatch: {
        JDIMENSION left = cinfo->output_height - cinfo->output_scanline;
        JDIMENSION want = left < batchCapacity ? left : batchCapacity;
        d->batchRows = static_cast<int>(jpeg_read_scanlines(cinfo, d->rows, want));
        break;
    }
    }
    return true;
}

struct JpegDecodeOwner {
    JpegDecode* d;
    uint8_t* converted = nullptr;
    explicit JpegDecodeOwner(JpegDecode* decode) : d(decode) {}
    ~JpegDecodeOwner() {
        if (d->created) jpeg_destroy_decompress(&d->cinfo);
        std::free(d->batch);
        std::free(converted);
        delete d;
    }
};

// Adobe's CMYK JPEGs store the inks inverted; others store them as they are.
void cmykToBgr(const uint8_t* in, uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

class JpegRows final : public RowSource {
  public:
    explicit JpegRows(JpegDecodeOwner& owner) : owner_(owner) {}
    const uint8_t* nextRow() override {
        JpegDecode* d = owner_.d;
        if (next_ >= d->batchRows) {
            if (d->cinfo.output_scanline >= d->cinfo.output_height) return nullptr;
            if (!runJpegStep(d, JpegStep::ReadBatch) || d->batchRows <= 0) return nullptr;
            next_ = 0;
        }
        const uint8_t* row = d->rows[next_++];
        if (!d->cmyk) return row;
        cmykToBgr(row, owner_.converted, static_cast<int>(d->cinfo.output_width),
                  d->cinfo.saw_Adobe_marker != 0);
        return owner_.converted;
    }

  private:
    JpegDecodeOwner& owner_;
    int next_ = 0;
};

JpegDecode* newDecode(const uint8_t* data, size_t size) {
    auto* d = new (std::nothrow) JpegDecode();
    if (d == nullptr) return nullptr;
    std::memset(&d->cinfo, 0, sizeof d->cinfo);
    setUpErrors(d->err);
    d->data = data;
    d->size = size;
    return d;
}

bool supportedColourSpace(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB || space == JCS_CMYK ||
           space == JCS_YCCK;
}

} // namespace

HRESULT readJpegHeader(const uint8_t* data, size_t size, PictureHeader& header) {
    JpegDecode* d = newDecode(data, size);
    if (d == nullptr) return E_OUTOFMEMORY;
    JpegDecodeOwner owner(d);
    if (!runJpegStep(d, JpegStep::Open)) return E_FAIL;
    if (!supportedColourSpace(d->cinfo.jpeg_color_space) || d->cinfo.data_precision != 8) {
        return E_FAIL;
    }
    header.width = static_cast<int>(d->cinfo.image_width);
    header.height = static_cast<int>(d->cinfo.image_height);
    header.hasAlpha = false;
    return S_OK;
}

HRESULT decodeJpeg(const uint8_t* data, size_t size, const PictureHeader& header,
                   const ScaleTarget& target) {
    JpegDecode* d = newDecode(data, size);
    if (d == nullptr) return E_OUTOFMEMORY;
    JpegDecodeOwner owner(d);
    if (!runJpegStep(d, JpegStep::Open)) return E_FAIL;
    if (!supportedColourSpace(d->cinfo.jpeg_color_space) || d->cinfo.data_precision != 8 ||
        static_cast<int>(d->cinfo.image_width) != header.width ||
        static_cast<int>(d->cinfo.image_height) != header.height) {
        return E_FAIL;
    }
    // The smallest DCT scale whose picture still covers the target.
    d->scaleDenominator = 1;
    for (int denominator : {8, 4, 2}) {
        const int64_t w = (static_cast<int64_t>(header.width) + denominator - 1) / denominator;
        const int64_t h = (static_cast<int64_t>(header.height) + denominator - 1) / denominator;
        if (w >= target.targetWidth && h >= target.targetHeight) {
            d->scaleDenominator = denominator;
            break;
        }
    }
    // A progressive picture wanted at 1/8 needs only its DC coefficients, except that 4:2:0
    // colour at 1/8 is made from four coefficients per block: read only the first DC scans
    // when every target pixel covers at least 2 x 2 pixels of the 1/8 picture, so the average
    // hides the difference (a level or two).
    const int64_t eighthWidth = (static_cast<int64_t>(header.width) + 7) / 8;
    const int64_t eighthHeight = (static_cast<int64_t>(header.height) + 7) / 8;
    d->firstScanOnly = d->cinfo.progressive_mode && d->scaleDenominator == 8 &&
                       eighthWidth >= 2 * static_cast<int64_t>(target.targetWidth) &&
                       eighthHeight >= 2 * static_cast<int64_t>(target.targetHeight);
    d->cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    if (!runJpegStep(d, JpegStep::Start)) return E_FAIL;

    const jpeg_decompress_struct& cinfo = d->cinfo;
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const size_t rowBytes =
        static_cast<size_t>(width) * static_cast<size_t>(cinfo.output_components);
    d->batch = static_cast<uint8_t*>(std::malloc(rowBytes * batchCapacity));
    if (d->batch == nullptr) return E_OUTOFMEMORY;
    for (int i = 0; i < batchCapacity; ++i)
        d->rows[i] = d->batch + rowBytes * static_cast<size_t>(i);
    if (d->cmyk) {
        owner.converted = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 3));
        if (owner.converted == nullptr) return E_OUTOFMEMORY;
    }

    DecodeReport& report = currentDecodeReport();
    report.jpegScaleDenominator = d->scaleDenominator;
    report.jpegFirstScanOnly = d->firstScanOnly;
    report.sourceWidth = width;
    report.sourceHeight = height;

    JpegRows rows(owner);
    SourceLayout layout;
    layout.width = width;
    layout.height = height;
    layout.channels = 3;
    return scaleRows(rows, layout, target);
}

// The JPEG writer: B, G, R rows in, default quality out.
namespace {
struct JpegEncode {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool created = false;
    FILE* file = nullptr;
    int width = 0;
    int height = 0;
    const uint8_t* rows = nullptr;
    ptrdiff_t stride = 0;
    int count = 0;
};

enum class JpegWriteStep { Start, Rows, Finish };

bool runJpegWriteStep(JpegEncode* e, JpegWriteStep step) {
    if (setjmp(e->err.jump) != 0) return false;
    jpeg_compress_struct* cinfo = &e->cinfo;
    switch (step) {
    case JpegWriteStep::Start:
        cinfo->err = &e->err.pub;
        jpeg_create_compress(cinfo);
        e->created = true;
        jpeg_stdio_dest(cinfo, e->file);
        cinfo->image_width = static_cast<JDIMENSION>(e->width);
        cinfo->image_height = static_cast<JDIMENSION>(e->height);
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(cinfo);
        jpeg_start_compress(cinfo, TRUE);
        break;
    case JpegWriteStep::Rows:
        for (int i = 0; i < e->count; ++i) {
            JSAMPROW row = const_cast<JSAMPROW>(e->rows + e->stride * i);
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        break;
    case JpegWriteStep::Finish:
        jpeg_finish_compress(cinfo);
        break;
    }
    return true;
}

class JpegWriter final : public PictureWriter {
  public:
    JpegWriter() { std::memset(&e_.cinfo, 0, sizeof e_.cinfo); }
    ~JpegWriter() override {
        if (e_.created) jpeg_destroy_compress(&e_.cinfo);
    }
    bool start(FILE* file, int width, int height) {
        setUpErrors(e_.err);
        e_.file = file;
        e_.width = width;
        e_.height = height;
        return runJpegWriteStep(&e_, JpegWriteStep::Start);
    }
    int channels() const override { return 3; }
    bool writeRows(const uint8_t* rows, ptrdiff_t stride, int count) override {
        e_.rows = rows;
        e_.stride = stride;
        e_.count = count;
        return runJpegWriteStep(&e_, JpegWriteStep::Rows);
    }
    bool finish() override { return runJpegWriteStep(&e_, JpegWriteStep::Finish); }

  private:
    JpegEncode e_;
};
} // namespace

std::unique_ptr<PictureWriter> createJpegWriter(FILE* file, int width, int height, bool) {
    auto writer = std::make_unique<JpegWriter>();
    if (!writer->start(file, width, height)) return nullptr;
    return writer;
}
