// The font faces behind GDI fonts: found through fontconfig, opened with FreeType once per
// file and kept for the run, with a face found for every character the chosen face lacks.
// Callers hold the GDI lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

struct FontFace;

// A LOGFONTW made concrete: the face and the pixel metrics every glyph is laid out with.
struct ResolvedFont {
    FontFace* face = nullptr; // null when no font file could be opened: text draws nothing
    int weight = FW_NORMAL;
    bool italic = false;
    bool embolden = false; // the face is lighter than asked: glyphs are made bolder
    bool antialiased = true;
    int64_t emSize64 = 0; // em size in 1/64 pixels
    int cellHeight = 0;   // ascent + descent, the height of one line
    int ascent = 0;       // top of the cell to the baseline
};

// One laid-out glyph: its coverage (0..255, rows top-down), where it lies relative to the pen
// on the baseline, and how far it moves the pen.
struct GlyphImage {
    int advance = 0;
    int left = 0;
    int top = 0; // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

std::shared_ptr<ResolvedFont> resolveFont(const LOGFONTW& request);
// The advance of character c (a code point) in pixels.
int glyphAdvance(const ResolvedFont& font, char32_t c);
// The rendered glyph of c; false when it has no image (a space), advance still set.
bool renderGlyph(const ResolvedFont& font, char32_t c, GlyphImage& out);
