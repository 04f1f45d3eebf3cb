#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/frame_buffer.h"
#include "raster/image.h"
#include "raster/mix_rows.h"

namespace {
// Where a blit writes: pixel (x, y) of the destination lies at origin + x * stepX + y * stepY
// (steps in pixels), inside width x height.
struct BlitTarget {
    uint16_t* origin;
    ptrdiff_t stepX;
    ptrdiff_t stepY;
    int width;
    int height;
};

// The part of the source rectangle that lands inside the destination.
struct BlitClip {
    int x, y;       // first destination pixel
    int srcX, srcY; // first source pixel
    int count;      // pixels per row
    int rows;
};

// Clips as the blits always have: the rectangle is cut to the picture, then to the
// destination's right and bottom edges, then to its top and left edges. A negative source
// position, which callers never pass, is cut away like a negative destination position.
bool clipBlit(const Image& src, const BlitTarget& t, int x, int y, int width, int height, int srcX,
              int srcY, BlitClip& clip) {
    int64_t w = width != 0 ? width : src.width;
    int64_t h = height != 0 ? height : src.height;
    int64_t dx = x, dy = y, sx = srcX, sy = srcY;
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (sx + w > src.width) w = src.width - sx;
    if (sy + h > src.height) h = src.height - sy;
    if (dx + w > t.width) w = t.width - dx;
    if (dy + h > t.height) h = t.height - dy;
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    int64_t count = w;
    if (dx < 0) {
        sx -= dx;
        count = dx + w;
        dx = 0;
    }
    if (count <= 0 || h <= 0) return false;
    clip = {static_cast<int>(dx), static_cast<int>(dy),    static_cast<int>(sx),
            static_cast<int>(sy), static_cast<int>(count), static_cast<int>(h)};
    return true;
}

// One operation per way of drawing: given the source pixel (and its plane level) and the
// destination pixel, answers whether to write and what. Mixed pixels read the destination.
struct StorePixel {
    static constexpr bool readsPlane = false;
    bool operator()(uint16_t s, uint8_t, const uint16_t*, uint16_t& out) const {
        out = s;
        return true;
    }
};

struct MixPixel {
    static constexpr bool readsPlane = false;
    uint32_t level;
    bool operator()(uint16_t s, uint8_t, const uint16_t* d, uint16_t& out) const {
        out = mixColour(s, *d, level);
        return true;
    }
};

struct StoreUnkeyed {
    static constexpr bool readsPlane = false;
    uint16_t key;
    bool operator()(uint16_t s, uint8_t, const uint16_t*, uint16_t& out) const {
        out = s;
        return s != key;
    }
};

struct MixUnkeyed {
    static constexpr bool readsPlane = false;
    uint16_t key;
    uint32_t level;
    bool operator()(uint16_t s, uint8_t, const uint16_t* d, uint16_t& out) const {
        if (s == key) return false;
        out = mixColour(s, *d, level);
        return true;
    }
};

struct PlanePixel {
    static constexpr bool readsPlane = true;
    uint32_t level;
    bool operator()(uint16_t s, uint8_t a, const uint16_t* d, uint16_t& out) const {
        const uint32_t l = (a * level) >> 5;
        if (l == 0) return false;
        out = l == 32 ? s : mixColour(s, *d, l);
        return true;
    }
};

// Walks the clipped rectangle. Doubled: each source pixel covers a 2 x 2 block whose
// top-left pixel is the one mixed with; the blocks lie two destination pixels apart.
template <bool Doubled, typename Op>
void blitRows(const Image& src, const BlitTarget& t, const BlitClip& c, Op op) {
    const ptrdiff_t px = Doubled ? 2 * t.stepX : t.stepX;
    const ptrdiff_t py = Doubled ? 2 * t.stepY : t.stepY;
    for (int r = 0; r < c.rows; ++r) {
        const size_t from = (static_cast<size_t>(c.srcY) + r) * src.width + c.srcX;
        const uint16_t* s = src.pixels + from;
        const uint8_t* a = Op::readsPlane ? src.alpha + from : nullptr;
        ptrdiff_t at = (c.y + r) * py + c.x * px;
        for (int i = 0; i < c.count; ++i, at += px) {
            uint16_t* d = t.origin + at;
            uint16_t out;
            if (!op(s[i], Op::readsPlane ? a[i] : 0, d, out)) continue;
            d[0] = out;
            if constexpr (Doubled) {
                d[t.stepX] = out;
                d[t.stepY] = out;
                d[t.stepX + t.stepY] = out;
            }
        }
    }
}

// Plain copies along memory rows are whole-row block moves; rows that lie end to end in both
// pictures (a full-width picture on an unturned view) are one block.
void copyRows(const Image& src, const BlitTarget& t, const BlitClip& c) {
    if (c.count == src.width && t.stepY == c.count) {
        const uint16_t* s = src.pixels + static_cast<size_t>(c.srcY) * src.width;
        std::memmove(t.origin + c.y * t.stepY, s, static_cast<size_t>(c.count) * c.rows * 2);
        return;
    }
    for (int r = 0; r < c.rows; ++r) {
        const uint16_t* s = src.pixels + (static_cast<size_t>(c.srcY) + r) * src.width + c.srcX;
        std::memmove(t.origin + (c.y + r) * t.stepY + c.x, s, static_cast<size_t>(c.count) * 2);
    }
}

#if defined(__SSE2__)
// Copies an 8 x 8 block turned: source rows s + k * pitch become the destination runs
// d + j * stepX, each 8 neighbouring pixels (reversed when the view runs backwards).
template <bool Backwards>
inline void copyBlockTurned(const uint16_t* s, size_t pitch, uint16_t* d, ptrdiff_t stepX) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pitch));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * pitch));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * pitch));
    const __m128i a4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * pitch));
    const __m128i a5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 5 * pitch));
    const __m128i a6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6 * pitch));
    const __m128i a7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 7 * pitch));
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i b4 = _mm_unpacklo_epi16(a4, a5), b5 = _mm_unpackhi_epi16(a4, a5);
    const __m128i b6 = _mm_unpacklo_epi16(a6, a7), b7 = _mm_unpackhi_epi16(a6, a7);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
    const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
    const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
    auto put = [&](uint16_t* out, __m128i v) {
        if constexpr (Backwards) {
            v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
            out -= 7;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    };
    put(d, _mm_unpacklo_epi64(c0, c4));
    put(d + stepX, _mm_unpackhi_epi64(c0, c4));
    put(d + 2 * stepX, _mm_unpacklo_epi64(c1, c5));
    put(d + 3 * stepX, _mm_unpackhi_epi64(c1, c5));
    put(d + 4 * stepX, _mm_unpacklo_epi64(c2, c6));
    put(d + 5 * stepX, _mm_unpackhi_epi64(c2, c6));
    put(d + 6 * stepX, _mm_unpacklo_epi64(c3, c7));
    put(d + 7 * stepX, _mm_unpackhi_epi64(c3, c7));
}
#endif

// Plain copies through a turned view: destination rows run across source columns, so the
// copy goes tile by tile, each tile column written as one run of neighbouring pixels while
// its source rows stay in the cache; whole 8 x 8 blocks are turned in registers.
void copyTiles(const Image& src, const BlitTarget& t, const BlitClip& c) {
    constexpr int tile = 64;
    const size_t pitch = static_cast<size_t>(src.width);
#if defined(__SSE2__)
    const bool blocks = t.stepY == 1 || t.stepY == -1;
#endif
    for (int r0 = 0; r0 < c.rows; r0 += tile) {
        const int r1 = r0 + tile < c.rows ? r0 + tile : c.rows;
        for (int i0 = 0; i0 < c.count; i0 += tile) {
            const int i1 = i0 + tile < c.count ? i0 + tile : c.count;
            int i = i0;
#if defined(__SSE2__)
            if (blocks) {
                for (; i + 8 <= i1; i += 8) {
                    int r = r0;
                    for (; r + 8 <= r1; r += 8) {
                        const uint16_t* s =
                            src.pixels + (static_cast<size_t>(c.srcY) + r) * pitch + c.srcX + i;
                        uint16_t* d = t.origin + static_cast<ptrdiff_t>(c.y + r) * t.stepY +
                                      static_cast<ptrdiff_t>(c.x + i) * t.stepX;
                        if (t.stepY < 0) {
                            copyBlockTurned<true>(s, pitch, d, t.stepX);
                        } else {
                            copyBlockTurned<false>(s, pitch, d, t.stepX);
                        }
                    }
                    for (int k = i; k < i + 8 && r < r1; ++k) {
                        const uint16_t* s =
                            src.pixels + (static_cast<size_t>(c.srcY) + r) * pitch + c.srcX + k;
                        uint16_t* d = t.origin + static_cast<ptrdiff_t>(c.y + r) * t.stepY +
                                      static_cast<ptrdiff_t>(c.x + k) * t.stepX;
                        for (int q = r; q < r1; ++q, s += pitch, d += t.stepY) *d = *s;
                    }
                }
            }
#endif
            for (; i < i1; ++i) {
                const uint16_t* s =
                    src.pixels + (static_cast<size_t>(c.srcY) + r0) * pitch + c.srcX + i;
                uint16_t* d = t.origin + static_cast<ptrdiff_t>(c.y + r0) * t.stepY +
                              static_cast<ptrdiff_t>(c.x + i) * t.stepX;
                for (int r = r0; r < r1; ++r, s += pitch, d += t.stepY) *d = *s;
            }
        }
    }
}

// Alpha-plane drawing along memory rows: a level of 0 mixes to the destination and one of 32
// to the source exactly, so every pixel can take the mix and the loop has no branch.
void blendPlaneRows(const Image& src, const BlitTarget& t, const BlitClip& c, uint32_t level) {
    const mixrows::RowLoops& loops = mixrows::rowLoops();
    for (int r = 0; r < c.rows; ++r) {
        const size_t from = (static_cast<size_t>(c.srcY) + r) * src.width + c.srcX;
        const uint16_t* s = src.pixels + from;
        const uint8_t* a = src.alpha + from;
        uint16_t* d = t.origin + (c.y + r) * t.stepY + c.x;
        loops.blendWithPlane(s, a, d, c.count, level);
    }
}

// Translucent drawing without a plane along memory rows, keyed or not.
void blendRows(const Image& src, const BlitTarget& t, const BlitClip& c, uint32_t level, bool keyed,
               uint16_t key) {
    const mixrows::RowLoops& loops = mixrows::rowLoops();
    const auto blendRow = keyed ? loops.blendRowKeyed : loops.blendRow;
    for (int r = 0; r < c.rows; ++r) {
        const uint16_t* s = src.pixels + (static_cast<size_t>(c.srcY) + r) * src.width + c.srcX;
        uint16_t* d = t.origin + (c.y + r) * t.stepY + c.x;
        blendRow(s, d, c.count, level, key);
    }
}

// Keyed copies along memory rows: every pixel but the key's.
void copyUnkeyedRows(const Image& src, const BlitTarget& t, const BlitClip& c, uint16_t key) {
    const mixrows::RowLoops& loops = mixrows::rowLoops();
    for (int r = 0; r < c.rows; ++r) {
        const uint16_t* s = src.pixels + (static_cast<size_t>(c.srcY) + r) * src.width + c.srcX;
        uint16_t* d = t.origin + (c.y + r) * t.stepY + c.x;
        loops.copyUnkeyed(s, d, c.count, key);
    }
}

template <bool Doubled>
bool blit(const Image& src, const BlitTarget& t, int x, int y, int width, int height, int srcX,
          int srcY, BlitMode mode, int alpha) {
    if (src.pixels == nullptr || t.origin == nullptr) return false;
    BlitClip c{};
    if (!clipBlit(src, t, x, y, width, height, srcX, srcY, c)) return true;
    const uint32_t level = static_cast<uint32_t>(alpha) & 0xFF;
    if (src.hasAlphaPlane()) {
        if (!Doubled && t.stepX == 1 && level <= 32) {
            blendPlaneRows(src, t, c, level);
        } else {
            blitRows<Doubled>(src, t, c, PlanePixel{level});
        }
        return true;
    }
    const uint16_t key = src.pixels[0];
    switch (mode) {
    case BlitMode::Copy:
        if (!Doubled && t.stepX == 1) {
            copyRows(src, t, c);
        } else if (!Doubled) {
            copyTiles(src, t, c);
        } else {
            blitRows<Doubled>(src, t, c, StorePixel{});
        }
        break;
    case BlitMode::Blend:
        // Level 32 of a mix is the source itself and level 0 the destination. A doubled
        // pixel mixes with its block's top-left pixel and writes all four, so only there
        // does level 0 still write.
        if (level == 32 && !Doubled && t.stepX == 1) {
            copyRows(src, t, c);
        } else if (level == 32) {
            blitRows<Doubled>(src, t, c, StorePixel{});
        } else if (!Doubled && t.stepX == 1 && level < 32) {
            if (level != 0) blendRows(src, t, c, level, false, 0);
        } else if (level != 0 || Doubled) {
            blitRows<Doubled>(src, t, c, MixPixel{level});
        }
        break;
    case BlitMode::Keyed:
        if (level == 32 && !Doubled && t.stepX == 1) {
            copyUnkeyedRows(src, t, c, key);
        } else if (level == 32) {
            blitRows<Doubled>(src, t, c, StoreUnkeyed{key});
        } else if (!Doubled && t.stepX == 1 && level < 32) {
            if (level != 0) blendRows(src, t, c, level, true, key);
        } else if (level != 0 || Doubled) {
            blitRows<Doubled>(src, t, c, MixUnkeyed{key, level});
        }
        break;
    default:
        break;
    }
    return true;
}

BlitTarget viewOf(const FrameBuffer& fb, bool halved) {
    BlitTarget t{};
    t.origin = reinterpret_cast<uint16_t*>(fb.viewOrigin);
    t.stepX = fb.viewStepX / 2;
    t.stepY = fb.viewStepY / 2;
    t.width = halved ? fb.viewWidth >> 1 : fb.viewWidth;
    t.height = halved ? fb.viewHeight >> 1 : fb.viewHeight;
    return t;
}
} // namespace

bool Image::drawTo(FrameBuffer& fb, int x, int y, int w, int h, int srcX, int srcY, BlitMode mode,
                   int opacity) {
    return blit<false>(*this, viewOf(fb, false), x, y, w, h, srcX, srcY, mode, opacity);
}

bool Image::drawTo2x(FrameBuffer& fb, int x, int y, int w, int h, int srcX, int srcY, BlitMode mode,
                     int opacity) {
    return blit<true>(*this, viewOf(fb, true), x, y, w, h, srcX, srcY, mode, opacity);
}

bool Image::drawImage(FrameBuffer&, const Image& src, int x, int y, int w, int h, int srcX,
                      int srcY, BlitMode mode, int opacity) {
    BlitTarget t{pixels, 1, width, width, height};
    if (pixels == nullptr) t.origin = nullptr;
    return blit<false>(src, t, x, y, w, h, srcX, srcY, mode, opacity);
}
