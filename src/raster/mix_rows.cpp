/*
 * Picks the row loops every caller runs through: the AVX2 table when the build and processor have
 * it, then SSE2, then the one-pixel loops, which need no vector set. chooseLoops takes the first
 * table that is not null, and rowLoops keeps that choice in a static, so it is made once and later
 * calls just read it.
 */
#include "raster/mix_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/mix_kernels.h"

namespace {

#if defined(__SSE2__)
struct Sse2Lanes {
    using V = __m128i;
    static constexpr int width = 8;
    static V load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    // Reads exactly eight bytes, one level per pixel, and interleaves them with zeros so that each
    // becomes a 16-bit lane: level 32 turns into 0x0020.
    static V loadLevels(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(p)),
                                 _mm_setzero_si128());
    }
    static void store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V band(V a, V b) { return _mm_and_si128(a, b); }
    static V bor(V a, V b) { return _mm_or_si128(a, b); }
    // The intrinsic complements its first operand, as PlainLanes::bandnot does; pick relies on
    // that order.
    static V bandnot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V shr(V a, int k) { return _mm_srli_epi16(a, k); }
    static V shl(V a, int k) { return _mm_slli_epi16(a, k); }
    static V sar(V a, int k) { return _mm_srai_epi16(a, k); }
    static V equal(V a, V b) { return _mm_cmpeq_epi16(a, b); }
};
constexpr mixrows::RowLoops sse2Loops = rowLoopsOf<Sse2Lanes>();
#endif

constexpr mixrows::RowLoops plainLoops = rowLoopsOf<PlainLanes>();

const mixrows::RowLoops& chooseLoops() {
    if (const mixrows::RowLoops* loops = mixrows::avx2RowLoops()) return *loops;
    if (const mixrows::RowLoops* loops = mixrows::sse2RowLoops()) return *loops;
    return plainLoops;
}

} // namespace

namespace mixrows {

const RowLoops& rowLoops() {
    static const RowLoops& chosen = chooseLoops();
    return chosen;
}

const RowLoops* plainRowLoops() {
    return &plainLoops;
}

const RowLoops* sse2RowLoops() {
#if defined(__SSE2__)
    return &sse2Loops;
#else
    return nullptr;
#endif
}

} // namespace mixrows
