// The row loops for processors with AVX2, sixteen pixels at a time. The build compiles this
// file alone for AVX2; nothing here runs unless the processor reports it.
#include "raster/mix_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "raster/mix_kernels.h"

namespace {

struct Avx2Lanes {
    using V = __m256i;
    static constexpr int width = 16;
    static V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    // Reads sixteen bytes and widens them in order across the whole register. The 256-bit unpack
    // instructions work within each half, so using the SSE2 way here would pair levels with the
    // wrong pixels.
    static V loadLevels(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V set(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static V band(V a, V b) { return _mm256_and_si256(a, b); }
    static V bor(V a, V b) { return _mm256_or_si256(a, b); }
    static V bandnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V shr(V a, int k) { return _mm256_srli_epi16(a, k); }
    static V shl(V a, int k) { return _mm256_slli_epi16(a, k); }
    static V sar(V a, int k) { return _mm256_srai_epi16(a, k); }
    static V equal(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
};
// A compile-time constant, so no AVX2 code has to run at start-up to fill the table.
constexpr mixrows::RowLoops avx2Loops = rowLoopsOf<Avx2Lanes>();

} // namespace

const mixrows::RowLoops* mixrows::avx2RowLoops() {
    // The processor is asked once. A null answer sends chooseLoops on to SSE2.
    static const bool available = __builtin_cpu_supports("avx2");
    return available ? &avx2Loops : nullptr;
}

#else

// Built without AVX2, the function still exists, so chooseLoops links and falls through.
const mixrows::RowLoops* mixrows::avx2RowLoops() {
    return nullptr;
}

#endif
