// Row loops of the colour arithmetic, four pixels at a time where the processor has SSE2: the
// same spread-channel mix as mixColour, with the same wrap, so every result is the one the
// plain arithmetic gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/colour.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixrows {

#if defined(__SSE2__)
// The low 32 bits of each lane's product.
inline __m128i multiply32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

inline __m128i spread(__m128i c) {
    return _mm_and_si128(_mm_or_si128(c, _mm_slli_epi32(c, 16)),
                         _mm_set1_epi32(static_cast<int>(spreadMask)));
}

// Four spread results back to 16-bit colours, sign-extended so that packing keeps them.
inline __m128i fold(__m128i v) {
    v = _mm_or_si128(v, _mm_srli_epi32(v, 16));
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// mixColour of four source and destination colours (32-bit lanes) at four levels.
inline __m128i mix4(__m128i s, __m128i d, __m128i level) {
    const __m128i sd = spread(d);
    const __m128i weighted = _mm_srli_epi32(multiply32(_mm_sub_epi32(spread(s), sd), level), 5);
    return fold(
        _mm_and_si128(_mm_add_epi32(sd, weighted), _mm_set1_epi32(static_cast<int>(spreadMask))));
}
#endif

// d[i] = mixColour(s[i], d[i], (a[i] * level) >> 5) for n pixels; level at most 32.
inline void blendWithPlane(const uint16_t* s, const uint8_t* a, uint16_t* d, int n,
                           uint32_t level) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi32(static_cast<int>(level));
    for (; i + 8 <= n; i += 8) {
        const __m128i s8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i a8 =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)), zero);
        const __m128i l0 = _mm_srli_epi32(multiply32(_mm_unpacklo_epi16(a8, zero), lv), 5);
        const __m128i l1 = _mm_srli_epi32(multiply32(_mm_unpackhi_epi16(a8, zero), lv), 5);
        const __m128i lo = mix4(_mm_unpacklo_epi16(s8, zero), _mm_unpacklo_epi16(d8, zero), l0);
        const __m128i hi = mix4(_mm_unpackhi_epi16(s8, zero), _mm_unpackhi_epi16(d8, zero), l1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packs_epi32(lo, hi));
    }
#endif
    for (; i < n; ++i) d[i] = mixColour(s[i], d[i], (a[i] * level) >> 5);
}

// d[i] = mixColour(c, d[i], level) for n pixels.
inline void blendColour(uint16_t c, uint16_t* d, int n, uint32_t level) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi32(static_cast<int>(level));
    const __m128i cv = _mm_set1_epi32(c);
    for (; i + 8 <= n; i += 8) {
        const __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i lo = mix4(cv, _mm_unpacklo_epi16(d8, zero), lv);
        const __m128i hi = mix4(cv, _mm_unpackhi_epi16(d8, zero), lv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packs_epi32(lo, hi));
    }
#endif
    for (; i < n; ++i) d[i] = mixColour(c, d[i], level);
}

// d[i] = mixColour(s[i], d[i], level) for n pixels, leaving d[i] where s[i] is the key when
// keyed.
inline void blendRow(const uint16_t* s, uint16_t* d, int n, uint32_t level, bool keyed,
                     uint16_t key) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lv = _mm_set1_epi32(static_cast<int>(level));
    const __m128i kv = _mm_set1_epi16(static_cast<short>(key));
    for (; i + 8 <= n; i += 8) {
        const __m128i s8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i lo = mix4(_mm_unpacklo_epi16(s8, zero), _mm_unpacklo_epi16(d8, zero), lv);
        const __m128i hi = mix4(_mm_unpackhi_epi16(s8, zero), _mm_unpackhi_epi16(d8, zero), lv);
        __m128i out = _mm_packs_epi32(lo, hi);
        if (keyed) {
            const __m128i isKey = _mm_cmpeq_epi16(s8, kv);
            out = _mm_or_si128(_mm_and_si128(isKey, d8), _mm_andnot_si128(isKey, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    }
#endif
    for (; i < n; ++i) {
        if (!keyed || s[i] != key) d[i] = mixColour(s[i], d[i], level);
    }
}

} // namespace mixrows
