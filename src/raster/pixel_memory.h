// The heap blocks of pictures: every pixel buffer, alpha plane and temporary of the raster code
// and the frame buffer's back buffer comes from here, sized by checked arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest block a picture may use; keeps every byte count and index within 32 signed bits.
constexpr uint32_t maxPixelBlockBytes = 0x7FFFFFFFu;

// width x height x bytesPerPixel, when both sides are positive and the product is at most
// maxPixelBlockBytes; false otherwise.
bool pixelBlockBytes(int64_t width, int64_t height, int64_t bytesPerPixel, uint32_t& bytes);

// realloc's contract: a null block allocates, the contents are kept up to the smaller length,
// and on failure the result is null and the old block is still allocated. bytes > 0.
void* reallocatePixels(void* block, size_t bytes);
void freePixels(void* block);

// Replaces the allocation behind reallocatePixels (null for the standard one); for tests that
// need memory to run short.
using PixelReallocator = void* (*)(void* block, size_t bytes);
void setPixelReallocator(PixelReallocator reallocator);
