// Row loops of the colour arithmetic: the same results as mixColour pixel by pixel, eight or
// sixteen pixels at a time. A caller takes the table once per drawing call (the loops of the
// best instruction set the processor has) and runs its rows through it.
#pragma once

#include <cstdint>

namespace mixrows {

struct RowLoops {
    // d[i] = mixColour(s[i], d[i], (a[i] * level) >> 5) for n pixels; level at most 32.
    void (*blendWithPlane)(const uint16_t* s, const uint8_t* a, uint16_t* d, int n, uint32_t level);
    // d[i] = mixColour(c, d[i], level); level at most 32.
    void (*blendColour)(uint16_t c, uint16_t* d, int n, uint32_t level);
    // d[i] = mixColour(s[i], d[i], level); level at most 32 (key unused).
    void (*blendRow)(const uint16_t* s, uint16_t* d, int n, uint32_t level, uint16_t key);
    // The same, leaving d[i] where s[i] is the key.
    void (*blendRowKeyed)(const uint16_t* s, uint16_t* d, int n, uint32_t level, uint16_t key);
    // d[i] = s[i] wherever s[i] is not the key.
    void (*copyUnkeyed)(const uint16_t* s, uint16_t* d, int n, uint16_t key);
};

// The loops for this processor, chosen on first use.
const RowLoops& rowLoops();

// Each instruction set's loops, for tests that hold them against each other; null when the
// processor or the build lacks that set.
const RowLoops* plainRowLoops();
const RowLoops* sse2RowLoops();
const RowLoops* avx2RowLoops();

} // namespace mixrows
