// RGB565 colours and their arithmetic. Colours are mixed with a weight of 0 to 32 by spreading
// the three channels apart with guard bits between them (green moves up to bits 21..26), so one
// multiplication weighs all three at once.
#pragma once

#include <cstdint>

constexpr uint32_t spreadMask = 0x07E0F81Fu;

// Red in bits 15..11, green in 10..5, blue in 4..0; no rounding.
constexpr uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

constexpr uint32_t spreadColour(uint32_t c) {
    return (c | (c << 16)) & spreadMask;
}

constexpr uint16_t foldColour(uint32_t v) {
    return static_cast<uint16_t>(v | (v >> 16));
}

// level/32 of s over d: level 32 gives s, level 0 gives d. The difference and the product
// wrap modulo 2^32 on purpose; the mask takes away what the wrap leaves above the channels.
constexpr uint16_t mixColour(uint32_t s, uint32_t d, uint32_t level) {
    const uint32_t sd = spreadColour(d);
    return foldColour((sd + (((spreadColour(s) - sd) * level) >> 5)) & spreadMask);
}

// c darkened to level/32 of its brightness.
constexpr uint16_t scaleColour(uint32_t c, uint32_t level) {
    return foldColour(((spreadColour(c) * level) >> 5) & spreadMask);
}
