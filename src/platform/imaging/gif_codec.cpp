// GIF through giflib: the first frame on its canvas, the transparent index of its graphic
// control block as alpha, read row by row (interlaced frames need the frame's indices).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <gif_lib.h>

#include "platform/imaging/codec.h"
#include "platform/imaging/imaging.h"

namespace {
// The picture in memory and how far giflib has read it. position never passes size, which keeps
// the subtraction in gifRead from wrapping.
struct GifInput {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int bytes) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    if (bytes <= 0) return 0;
    // Near the end fewer bytes are given than asked for: with 4 left and 10 wanted, 4 are copied
    // and returned, and giflib takes the short count as a failed read.
    size_t n = std::min(static_cast<size_t>(bytes), in->size - in->position);
    std::memcpy(out, in->data + in->position, n);
    in->position += n;
    return static_cast<int>(n);
}

// colours points to a table owned by the giflib handle, so a FirstFrame is usable only while its
// GifFile lives. A transparentIndex of -1 means no transparency.
struct FirstFrame {
    int canvasWidth = 0;
    int canvasHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparentIndex = -1;
    const ColorMapObject* colours = nullptr;
    int background = 0;
};

// Owns the giflib handle. Reading only moves forward, so the order is openFirstFrame once, then
// readLine for the frame's lines; starting over needs a new GifFile.
class GifFile {
  public:
    GifFile(const uint8_t* data, size_t size) {
        input_.data = data;
        input_.size = size;
        int error = 0;
        // giflib keeps the address of input_, so the object must stay where it is and cannot be
        // copied. A failed open leaves gif_ null, which openFirstFrame reports.
        gif_ = DGifOpen(&input_, gifRead, &error);
    }
    ~GifFile() {
        if (gif_ != nullptr) {
            int error = 0;
            DGifCloseFile(gif_, &error);
        }
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    // Reads the records up to the first frame's descriptor.
    bool openFirstFrame(FirstFrame& frame) {
        if (gif_ == nullptr) return false;
        frame.canvasWidth = gif_->SWidth;
        frame.canvasHeight = gif_->SHeight;
        frame.background = gif_->SBackGroundColor;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return false;
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif_) == GIF_ERROR) return false;
                const GifImageDesc& desc = gif_->Image;
                frame.left = desc.Left;
                frame.top = desc.Top;
                frame.width = desc.Width;
                frame.height = desc.Height;
                frame.interlaced = desc.Interlace;
                // The frame's own colour table goes before the file's global one; with neither,
                // the frame is refused.
                frame.colours = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
                return frame.colours != nullptr && frame.colours->Colors != nullptr &&
                       frame.width >= 0 && frame.height >= 0;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
                // giflib puts the block's length in byte 0, so the data begins at byte 1, whose
                // lowest bit says whether byte 4 is a transparent index. A block of 4, 1, 0, 0, 7
                // makes index 7 transparent. A later control block before the frame replaces this.
                if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                    frame.transparentIndex = (block[1] & 1) != 0 ? block[4] : -1;
                }
                // The remaining sub-blocks must be read to the end, where giflib sets block to
                // null, or the next record type would be read from inside the extension.
                while (block != nullptr) {
                    if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
                }
                continue;
            }
            return false; // the end, before any frame
        }
    }

    bool readLine(uint8_t* indices, int width) {
        return DGifGetLine(gif_, indices, width) != GIF_ERROR;
    }

  private:
    GifInput input_;
    GifFileType* gif_ = nullptr;
};

// Builds canvas rows from top to bottom. prepare must succeed before nextRow is called: it
// allocates the row buffers and, for an interlaced frame, reads all its lines ahead.
class GifRows final : public RowSource {
  public:
    GifRows(GifFile& file, const FirstFrame& frame, bool alpha)
        : file_(file), frame_(frame), channels_(alpha ? 4 : 3) {}

    bool prepare() {
        // The colours of the frame's indices; indices past the table are black.
        for (int i = 0; i < 256; ++i) {
            // Blue, green, red, alpha. All 256 entries are filled, so an index byte needs no range
            // check later.
            uint8_t* c = palette_ + 4 * i;
            c[0] = c[1] = c[2] = 0;
            c[3] = 255;
            if (i < frame_.colours->ColorCount) {
                const GifColorType& colour = frame_.colours->Colors[i];
                c[0] = colour.Blue;
                c[1] = colour.Green;
                c[2] = colour.Red;
            }
            if (i == frame_.transparentIndex) c[3] = 0;
        }
        // Outside the frame: transparent where the picture has alpha, else the background.
        if (channels_ == 4) {
            std::memset(fill_, 0, 4);
        } else {
            std::memcpy(fill_, palette_ + 4 * (frame_.background & 0xFF), 4);
        }
        // A frame may reach past the canvas, so its edges are cut there: left 90 and width 20 on a
        // canvas of 100 give 100, and the last ten pixels of each line go unused.
        frameRight_ = std::min(frame_.left + frame_.width, frame_.canvasWidth);
        frameBottom_ = std::min(frame_.top + frame_.height, frame_.canvasHeight);
        const size_t canvasRow = static_cast<size_t>(frame_.canvasWidth) * channels_;
        row_ = static_cast<uint8_t*>(std::malloc(canvasRow));
        // The extra byte keeps a frame of width 0 from asking malloc for nothing, which may return
        // null and look like a failure.
        line_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(frame_.width) + 1));
        if (row_ == nullptr || line_ == nullptr) return false;
        if (frame_.interlaced && frame_.width > 0 && frame_.height > 0) {
            const uint64_t bytes = static_cast<uint64_t>(frame_.width) * frame_.height;
            if (!decodeMemoryAllowed(bytes)) return false;
            frameIndices_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
            if (frameIndices_ == nullptr) return false;
            // Interlaced lines arrive in four passes but are stored by their place in the frame.
            // With a height of 10 they come as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static const int starts[4] = {0, 4, 2, 1};
            static const int steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = starts[pass]; y < frame_.height; y += steps[pass]) {
                    if (!file_.readLine(frameIndices_ + static_cast<size_t>(y) * frame_.width,
                                        frame_.width)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    ~GifRows() {
        std::free(row_);
        std::free(line_);
        std::free(frameIndices_);
    }

    const uint8_t* nextRow() override {
        if (y_ >= frame_.canvasHeight) return nullptr;
        const int y = y_++;
        const int width = frame_.canvasWidth;
        const bool inFrame = y >= frame_.top && y < frameBottom_ && frame_.left < frameRight_;
        const uint8_t* indices = nullptr;
        if (y >= frame_.top && y < frameBottom_ && frame_.width > 0) {
            if (frameIndices_ != nullptr) {
                indices = frameIndices_ + static_cast<size_t>(y - frame_.top) * frame_.width;
            } else {
                // Lines are taken from giflib in step with the canvas rows, so the first line read
                // belongs to the row at top. An unreadable line ends the rows with null.
                if (!file_.readLine(line_, frame_.width)) return nullptr;
                indices = line_;
            }
        }
        // Outside the frame both bounds become width, so the first fill covers the whole row and
        // the copy loop does nothing. For a frame at left 3 with width 4 on a canvas of 10, the
        // spans are 0 to 3, 3 to 7 and 7 to 10.
        const int from = inFrame ? frame_.left : width;
        const int to = inFrame ? frameRight_ : width;
        if (channels_ == 4) {
            fillSpan<4>(0, from);
            for (int x = from; x < to; ++x) {
                std::memcpy(row_ + 4 * static_cast<size_t>(x),
                            palette_ + 4 * indices[x - frame_.left], 4);
            }
            fillSpan<4>(to, width);
        } else {
            fillSpan<3>(0, from);
            for (int x = from; x < to; ++x) {
                const uint8_t* c = palette_ + 4 * indices[x - frame_.left];
                uint8_t* p = row_ + 3 * static_cast<size_t>(x);
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
            fillSpan<3>(to, width);
        }
        // The same buffer is returned each time, so a row is valid only until the next call.
        return row_;
    }

  private:
    template <int C> void fillSpan(int from, int to) {
        for (int x = from; x < to; ++x) std::memcpy(row_ + C * static_cast<size_t>(x), fill_, C);
    }

    GifFile& file_;
    FirstFrame frame_;
    int channels_;
    uint8_t palette_[256 * 4];
    uint8_t fill_[4] = {};
    int frameRight_ = 0;
    int frameBottom_ = 0;
    uint8_t* row_ = nullptr;
    uint8_t* line_ = nullptr;
    uint8_t* frameIndices_ = nullptr;
    int y_ = 0;
};
} // namespace

HRESULT readGifHeader(const uint8_t* data, size_t size, PictureHeader& header) {
    try {
        GifFile file(data, size);
        FirstFrame frame;
        if (!file.openFirstFrame(frame)) return E_FAIL;
        header.width = frame.canvasWidth;
        header.height = frame.canvasHeight;
        header.hasAlpha = frame.transparentIndex >= 0;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT decodeGif(const uint8_t* data, size_t size, const PictureHeader& header,
                  const ScaleTarget& target) {
    try {
        GifFile file(data, size);
        FirstFrame frame;
        if (!file.openFirstFrame(frame)) return E_FAIL;
        // The data is parsed again from its start, and its canvas must agree with the header the
        // caller passed in.
        if (frame.canvasWidth != header.width || frame.canvasHeight != header.height) {
            return E_FAIL;
        }
        const bool alpha = frame.transparentIndex >= 0;
        GifRows rows(file, frame, alpha);
        if (!rows.prepare()) return E_FAIL;
        DecodeReport& report = currentDecodeReport();
        report.sourceWidth = frame.canvasWidth;
        report.sourceHeight = frame.canvasHeight;
        SourceLayout layout;
        layout.width = frame.canvasWidth;
        layout.height = frame.canvasHeight;
        layout.channels = alpha ? 4 : 3;
        layout.hasAlpha = alpha;
        return scaleRows(rows, layout, target);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
