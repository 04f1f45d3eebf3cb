// The contact sheet's label font: 5 x 7 capitals, digits and a few signs, drawn in whole
// pixels. Lower-case letters are drawn as capitals; a character the font lacks is a box.
#pragma once

#include <cstdint>
#include <string>

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;
constexpr int glyphAdvance = glyphWidth + 1; // one column between characters

// The glyph's row (0 at the top) as bits, the leftmost column in bit 4.
uint8_t glyphRow(char c, int row);

// The width in pixels of text drawn at scale (each font pixel scale x scale).
int labelWidth(const std::string& text, int scale);
