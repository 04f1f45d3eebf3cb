// Writers of picture files: rows of the picture go in top row first, in the writer's own
// layout (B, G, R, or B, G, R, A where channels() says 4); finish completes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct PictureWriter {
    virtual ~PictureWriter() = default;
    virtual int channels() const = 0;
    virtual bool writeRows(const uint8_t* rows, ptrdiff_t stride, int count) = 0;
    virtual bool finish() = 0;
};

// Each writes into an open file it does not close; null when the file cannot be started.
// withAlpha: the picture has alpha (kept by the PNG writer, dropped by the others).
std::unique_ptr<PictureWriter> createJpegWriter(FILE* file, int width, int height, bool withAlpha);
std::unique_ptr<PictureWriter> createPngWriter(FILE* file, int width, int height, bool withAlpha);
std::unique_ptr<PictureWriter> createBmpWriter(FILE* file, int width, int height, bool withAlpha);
