// Every instruction set's row loops against the plain colour arithmetic, on random colours
// and levels, for row lengths that end inside and after a whole vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/colour.h"
#include "raster/mix_rows.h"

namespace {

// Pairs a set of loops with the name shown when a check fails. The pointer is borrowed.
struct LoopSet {
    const char* name;
    const mixrows::RowLoops* loops;
};

// A null result means that instruction set is not on offer here, so it is skipped. The set picked
// by rowLoops() is always added, even when it repeats one already listed.
std::vector<LoopSet> availableSets() {
    std::vector<LoopSet> sets = {{"plain", mixrows::plainRowLoops()}};
    if (mixrows::sse2RowLoops() != nullptr) sets.push_back({"sse2", mixrows::sse2RowLoops()});
    if (mixrows::avx2RowLoops() != nullptr) sets.push_back({"avx2", mixrows::avx2RowLoops()});
    sets.push_back({"chosen", &mixrows::rowLoops()});
    return sets;
}

TEST(MixRows, EveryInstructionSetGivesThePlainArithmetic) {
    // The fixed seed repeats the same colours on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const LoopSet& set : availableSets()) {
        SCOPED_TRACE(set.name);
        // Eight pixels fill an SSE2 register and sixteen an AVX2 one. A length of 33 thus leaves
        // one pixel over for either, and 0 must touch nothing.
        for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 70}) {
            for (uint32_t level : {0u, 1u, 8u, 16u, 24u, 31u, 32u}) {
                std::vector<uint16_t> s(n), d(n), out;
                std::vector<uint8_t> a(n);
                for (int i = 0; i < n; ++i) {
                    s[i] = static_cast<uint16_t>(random());
                    d[i] = static_cast<uint16_t>(random());
                    a[i] = static_cast<uint8_t>(random() % 33);
                }
                // A few sources equal the key, so keyed loops both skip and mix.
                const uint16_t key = n > 0 ? s[0] : 0;
                // Five shares no factor with 8 or 16, so the key falls on different positions from
                // one vector to the next.
                for (int i = 0; i < n; i += 5) s[i] = key;

                // The loops mix in place, so the background is restored before each one.
                out = d;
                set.loops->blendWithPlane(s.data(), a.data(), out.data(), n, level);
                // Plane byte and level combine into one weight of 0 to 32: 20 and 24 give 480 >> 5
                // = 15.
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[i], mixColour(s[i], d[i], (a[i] * level) >> 5)) << n << " " << i;

                out = d;
                set.loops->blendColour(0xA5C3, out.data(), n, level);
                for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], mixColour(0xA5C3, d[i], level));

                out = d;
                // This loop takes the key but must ignore it: pixels equal to the key are mixed
                // like the rest.
                set.loops->blendRow(s.data(), out.data(), n, level, key);
                for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], mixColour(s[i], d[i], level));

                out = d;
                set.loops->blendRowKeyed(s.data(), out.data(), n, level, key);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[i], s[i] == key ? d[i] : mixColour(s[i], d[i], level));

                out = d;
                set.loops->copyUnkeyed(s.data(), out.data(), n, key);
                for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], s[i] == key ? d[i] : s[i]);
            }
        }
    }
}

} // namespace
