// The row loops of the colour arithmetic, written once over a set of vector lanes and built
// for each instruction set the program can choose at run time (mix_rows.cpp, and
// mix_rows_avx2.cpp compiled for AVX2), and once pixel by pixel as the reference; every result
// is the one mixColour gives.
//
// The spread-channel mix of mixColour works out to each channel on its own:
// d + floor((s - d) * level / 32), which stays inside the channel for levels 0 to 32, and the
// products fit 16 bits, so the vectors mix eight or sixteen pixels' channels in place.
#pragma once

#include <cstdint>

#include "raster/mix_rows.h"

// Everything here has internal linkage, so that no copy built for one instruction set can
// stand in for another's at link time.
namespace {

// One pixel at a time, with the 16-bit lanes' own wrap.
struct PlainLanes {
    using V = uint16_t;
    static constexpr int width = 1;
    static V load(const uint16_t* p) { return *p; }
    static V loadLevels(const uint8_t* p) { return *p; }
    static void store(uint16_t* p, V v) { *p = v; }
    static V set(uint16_t v) { return v; }
    static V band(V a, V b) { return a & b; }
    static V bor(V a, V b) { return a | b; }
    static V bandnot(V a, V b) { return static_cast<V>(~a & b); }
    static V add(V a, V b) { return static_cast<V>(a + b); }
    static V sub(V a, V b) { return static_cast<V>(a - b); }
    static V mul(V a, V b) { return static_cast<V>(a * b); }
    static V shr(V a, int k) { return static_cast<V>(a >> k); }
    static V shl(V a, int k) { return static_cast<V>(a << k); }
    static V sar(V a, int k) { return static_cast<V>(static_cast<int16_t>(a) >> k); }
    static V equal(V a, V b) { return a == b ? 0xFFFF : 0; }
};

template <class L>
inline typename L::V mixVector(typename L::V s, typename L::V d, typename L::V level) {
    using V = typename L::V;
    const V low5 = L::set(0x1F);
    const V low6 = L::set(0x3F);
    const V dr = L::shr(d, 11);
    const V dg = L::band(L::shr(d, 5), low6);
    const V db = L::band(d, low5);
    const V r = L::add(dr, L::sar(L::mul(L::sub(L::shr(s, 11), dr), level), 5));
    const V g = L::add(dg, L::sar(L::mul(L::sub(L::band(L::shr(s, 5), low6), dg), level), 5));
    const V b = L::add(db, L::sar(L::mul(L::sub(L::band(s, low5), db), level), 5));
    return L::bor(L::bor(L::shl(r, 11), L::shl(g, 5)), b);
}

// Where the mask is set the first value, elsewhere the second.
template <class L> inline typename L::V pick(typename L::V mask, typename L::V a, typename L::V b) {
    return L::bor(L::band(mask, a), L::bandnot(mask, b));
}

// Runs mixOne(i) -> vector for the vectors at i = 0, W, 2W, ... and stores each at d + i. A row
// that does not end on a whole vector ends with one vector that overlaps the one before it:
// it is worked out first, from the destination as it was, and stored last, so the overlapped
// pixels get the same values twice. Rows shorter than a vector go pixel by pixel.
template <class L, class MixOne, class MixPlain>
inline void eachVector(uint16_t* d, int n, MixOne mixOne, MixPlain mixPlain) {
    if (n < L::width) {
        for (int i = 0; i < n; ++i) d[i] = mixPlain(i);
        return;
    }
    const int whole = n - n % L::width;
    typename L::V last{};
    if (whole != n) last = mixOne(n - L::width);
    for (int i = 0; i < whole; i += L::width) L::store(d + i, mixOne(i));
    if (whole != n) L::store(d + n - L::width, last);
}

// d[i] = mixColour(s[i], d[i], (a[i] * level) >> 5); plane levels and level at most 32.
template <class L>
void blendWithPlaneLoop(const uint16_t* s, const uint8_t* a, uint16_t* d, int n, uint32_t level) {
    const typename L::V lv = L::set(static_cast<uint16_t>(level));
    eachVector<L>(
        d, n,
        [&](int i) {
            const typename L::V l = L::shr(L::mul(L::loadLevels(a + i), lv), 5);
            return mixVector<L>(L::load(s + i), L::load(d + i), l);
        },
        [&](int i) { return mixVector<PlainLanes>(s[i], d[i], (a[i] * level) >> 5); });
}

// d[i] = mixColour(c, d[i], level).
template <class L> void blendColourLoop(uint16_t c, uint16_t* d, int n, uint32_t level) {
    const typename L::V lv = L::set(static_cast<uint16_t>(level));
    const typename L::V cv = L::set(c);
    eachVector<L>(
        d, n, [&](int i) { return mixVector<L>(cv, L::load(d + i), lv); },
        [&](int i) { return mixVector<PlainLanes>(c, d[i], level); });
}

// d[i] = mixColour(s[i], d[i], level), leaving d[i] where s[i] is the key when Keyed.
template <class L, bool Keyed>
void blendRowLoop(const uint16_t* s, uint16_t* d, int n, uint32_t level, uint16_t key) {
    const typename L::V lv = L::set(static_cast<uint16_t>(level));
    const typename L::V kv = L::set(key);
    eachVector<L>(
        d, n,
        [&](int i) {
            const typename L::V s8 = L::load(s + i);
            const typename L::V d8 = L::load(d + i);
            const typename L::V out = mixVector<L>(s8, d8, lv);
            return Keyed ? pick<L>(L::equal(s8, kv), d8, out) : out;
        },
        [&](int i) {
            return Keyed && s[i] == key ? d[i] : mixVector<PlainLanes>(s[i], d[i], level);
        });
}

// d[i] = s[i] wherever s[i] is not the key.
template <class L> void copyUnkeyedLoop(const uint16_t* s, uint16_t* d, int n, uint16_t key) {
    const typename L::V kv = L::set(key);
    eachVector<L>(
        d, n,
        [&](int i) {
            const typename L::V s8 = L::load(s + i);
            return pick<L>(L::equal(s8, kv), L::load(d + i), s8);
        },
        [&](int i) { return s[i] == key ? d[i] : s[i]; });
}

// The loops of one instruction set, in the table the callers choose from.
template <class L> constexpr mixrows::RowLoops rowLoopsOf() {
    return {blendWithPlaneLoop<L>, blendColourLoop<L>, blendRowLoop<L, false>,
            blendRowLoop<L, true>, copyUnkeyedLoop<L>};
}

} // namespace
