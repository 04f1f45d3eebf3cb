// Font faces on FreeType and fontconfig.
#include "platform/gdi/font_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/wide_string.h"

// Turns a font request into a face with pixel metrics, and characters into advances and coverage
// images. resolveFont asks fontconfig for a file and opens it with FreeType; glyphAdvance and
// renderGlyph then take its result and both go through loadGlyph, which may switch to a fallback
// face, sets the size and leaves the glyph in that face's slot. Faces and lookup results are
// cached in one shared Faces object, and a FontFace is never freed, so its pointers stay valid. No
// lock is taken here although caches, face sizes and glyph slots are shared, so calls must not
// overlap.
struct FontFace {
    FT_Face face = nullptr;
    int unitsPerEm = 2048;
    int winAscent = 0;
    int winDescent = 0;
    int weight = 400;    // the face's own weight, in LOGFONTW units
    int64_t sizeSet = 0; // the em size last set on the face (setting it runs the hinter's setup)
};

namespace {

struct Faces {
    FT_Library library = nullptr;
    bool started = false;
    // Holds each opened face once; the maps below point to the same objects, so several requests
    // can share a face and its current size. Null marks a file that could not be used.
    std::map<std::pair<std::string, int>, FontFace*> byFile;
    // The face fontconfig chose for a request, by (family, weight, italic).
    std::map<std::tuple<std::string, int, bool>, FontFace*> matches;
    // Faces found for characters the asked-for face lacks, by (character, weight, italic).
    std::map<std::tuple<char32_t, int, bool>, FontFace*> fallbacks;
};

Faces& faces() {
    static Faces* f = new Faces; // kept for the whole run
    return *f;
}

bool start() {
    Faces& f = faces();
    if (!f.started) {
        // Set before the attempt, so a failed FreeType start is not tried again and later calls
        // just answer false.
        f.started = true;
        if (FT_Init_FreeType(&f.library) != 0) f.library = nullptr;
        // fontconfig keeps its configuration until FcFini; give it back when the run ends.
        if (FcInit()) std::atexit([] { FcFini(); });
    }
    return f.library != nullptr;
}

FontFace* openFace(const std::string& file, int index) {
    Faces& f = faces();
    auto key = std::make_pair(file, index);
    auto it = f.byFile.find(key);
    if (it != f.byFile.end()) return it->second;
    FT_Face face = nullptr;
    FontFace* result = nullptr;
    if (FT_New_Face(f.library, file.c_str(), index, &face) == 0) {
        // The metrics and sizes here are scaled from em units, so a face with only fixed bitmaps
        // is closed and recorded as null.
        if (FT_IS_SCALABLE(face)) {
            result = new FontFace;
            result->face = face;
            result->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            // FreeType marks a missing OS/2 table with version 0xFFFF. Without usable values
            // there, the general ascender, descender and bold flag stand in.
            if (os2 != nullptr && os2->version != 0xFFFF &&
                os2->usWinAscent + os2->usWinDescent > 0) {
                result->winAscent = os2->usWinAscent;
                result->winDescent = os2->usWinDescent;
                result->weight = os2->usWeightClass;
            } else {
                result->winAscent = face->ascender;
                // FreeType gives the descender as negative below the baseline, while winDescent
                // counts downwards: -400 becomes 400.
                result->winDescent = -face->descender;
                result->weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
            }
            // resolveFont divides by this sum, so it must be positive. An em of 2048 gets 1638
            // above and 409 below the baseline.
            if (result->winAscent + result->winDescent <= 0) {
                result->winAscent = result->unitsPerEm * 4 / 5;
                result->winDescent = result->unitsPerEm / 5;
            }
        } else {
            FT_Done_Face(face);
        }
    }
    // Null is stored as well, so an unusable file is opened only once.
    f.byFile.emplace(key, result);
    return result;
}

// Builds the query for both matching and sorting; the caller must destroy the pattern.
FcPattern* basePattern(const char* family, int weight, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // fontconfig has its own weight scale, so the request is converted: 400 becomes 80 and 700
    // becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig expects both substitutions, configuration rules first and then defaults, before a
    // pattern is matched or sorted.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

FontFace* faceOfPattern(FcPattern* match) {
    // The string belongs to the pattern, so the pattern may be destroyed only after openFace has
    // made its own copy.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    return openFace(reinterpret_cast<const char*>(file), index);
}

FontFace* matchFace(const std::string& family, int weight, bool italic) {
    auto key = std::make_tuple(family, weight, italic);
    auto& matches = faces().matches;
    auto it = matches.find(key);
    if (it != matches.end()) return it->second;
    FcPattern* pattern = basePattern(family.c_str(), weight, italic);
    // This return skips the cache, so the request is tried afresh next time; a finished match is
    // stored even when its face is null.
    if (pattern == nullptr) return nullptr;
    FcResult result;
    // fontconfig answers with the nearest font it has, so a family that is not installed normally
    // still gives a face.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FontFace* face = match != nullptr ? faceOfPattern(match) : nullptr;
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    matches.emplace(key, face);
    return face;
}

// A face that has c, in fontconfig's order of preference for a sans-serif face.
FontFace* fallbackFace(char32_t c, int weight, bool italic) {
    Faces& f = faces();
    auto key = std::make_tuple(c, weight, italic);
    auto it = f.fallbacks.find(key);
    if (it != f.fallbacks.end()) return it->second;
    FontFace* found = nullptr;
    if (FcPattern* pattern = basePattern("sans-serif", weight, italic)) {
        FcResult result;
        // FcFalse keeps the full list, untrimmed, in order of preference.
        FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        for (int i = 0; set != nullptr && i < set->nfont && found == nullptr; ++i) {
            FcCharSet* charset = nullptr;
            // The character set comes from fontconfig's own data, so files without c are passed
            // over unopened.
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
                !FcCharSetHasChar(charset, c))
                continue;
            FontFace* face = faceOfPattern(set->fonts[i]);
            // The opened face has the last word: the file may fail to open, or its character map
            // may lack c after all.
            if (face != nullptr && FT_Get_Char_Index(face->face, c) != 0) found = face;
        }
        if (set != nullptr) FcFontSetDestroy(set);
        FcPatternDestroy(pattern);
    }
    // A character found nowhere is stored as null, which spares repeating the costly sort each
    // time it is drawn.
    f.fallbacks.emplace(key, found);
    return found;
}

// The face that draws c and its glyph index; the asked-for face's missing-glyph box when no
// face has c.
FontFace* faceFor(const ResolvedFont& font, char32_t c, FT_UInt& glyph) {
    glyph = FT_Get_Char_Index(font.face->face, c);
    // Control characters below 0x20 stay with the asked-for face, even with glyph 0, and start no
    // fallback search.
    if (glyph != 0 || c < 0x20) return font.face;
    if (FontFace* other = fallbackFace(c, font.weight, font.italic)) {
        glyph = FT_Get_Char_Index(other->face, c);
        return other;
    }
    return font.face;
}

// The glyph is left in the face's single slot, which the next load on that face overwrites, so
// callers must read it before loading another.
bool loadGlyph(const ResolvedFont& font, char32_t c, FontFace*& face) {
    FT_UInt glyph = 0;
    face = faceFor(font, c, glyph);
    if (face->sizeSet != font.emSize64) {
        // Cleared first so that a failed change is not mistaken for the old size. resolveFont
        // gives at least 64, so 0 matches no font with a face.
        face->sizeSet = 0;
        // At 72 dots per inch a point is one pixel, so the size is in 1/64 pixels: 13 pixels is
        // 832. The zero width means the same as the height.
        if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(font.emSize64), 72, 72) != 0)
            return false;
        face->sizeSet = font.emSize64;
    }
    // Hinting is chosen for the mode renderGlyph will draw in, grey or one-bit.
    const FT_Int32 target = font.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_DEFAULT | target) != 0) return false;
    // The second test looks at the face that supplied the glyph, so a 400-weight fallback is
    // thickened for a 700 request. Doing it here, before the advance is read, keeps measured and
    // drawn widths equal.
    if (font.embolden || (font.weight >= 600 && face->weight < 600))
        FT_GlyphSlot_Embolden(face->face->glyph);
    return true;
}

} // namespace

std::shared_ptr<ResolvedFont> resolveFont(const LOGFONTW& request) {
    auto font = std::make_shared<ResolvedFont>();
    // Zero and negative weights become 400, and anything above 1000 is capped.
    font->weight = request.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(request.lfWeight, 1000);
    font->italic = request.lfItalic != 0;
    font->antialiased = request.lfQuality != NONANTIALIASED_QUALITY;
    // The result is never a null pointer; a null face inside it signals failure, and the glyph
    // functions test for that.
    if (!start()) return font;

    // A name may fill all 32 units without a terminator, so the array size bounds the scan.
    size_t length = 0;
    while (length < LF_FACESIZE && request.lfFaceName[length] != 0) ++length;
    std::string family = utf16ToUtf8(std::u16string_view(request.lfFaceName, length));
    if (family.empty()) family = "sans-serif";
    font->face = matchFace(family, font->weight, font->italic);
    // Covers a first match whose file could not be opened.
    if (font->face == nullptr) font->face = matchFace("sans-serif", font->weight, font->italic);
    if (font->face == nullptr) return font;
    font->embolden = font->weight >= 600 && font->face->weight < 600;

    // A positive height is the cell height, a negative one the em height.
    const FontFace& face = *font->face;
    // Take an em of 2048 with winAscent 2000 and winDescent 560, so 2560 cell units. Height 20
    // gives an em of 20 * 2048 / 2560 = 16; height -16 gives an em of 16 and a cell of 20. Both
    // end with the same metrics.
    const double cellUnits = face.winAscent + face.winDescent;
    double em = 0;
    if (request.lfHeight > 0) {
        font->cellHeight = request.lfHeight;
        em = request.lfHeight * face.unitsPerEm / cellUnits;
    } else {
        em = request.lfHeight < 0 ? -static_cast<double>(request.lfHeight) : 12.0;
        font->cellHeight =
            std::max(1, static_cast<int>(std::lround(em * cellUnits / face.unitsPerEm)));
    }
    // Stored in 1/64 pixels, so an em of 16 is 1024; tiny requests are raised to one pixel.
    font->emSize64 = std::max<int64_t>(64, std::llround(em * 64));
    // A share of the rounded cell height, so the ascent fits the line: 20 * 2000 / 2560 = 15.6
    // becomes 16, leaving 4 below the baseline.
    font->ascent = static_cast<int>(std::lround(font->cellHeight * face.winAscent / cellUnits));
    return font;
}

int glyphAdvance(const ResolvedFont& font, char32_t c) {
    if (font.face == nullptr) return 0;
    FontFace* face = nullptr;
    if (!loadGlyph(font, c, face)) return 0;
    // The advance is in 1/64 pixels; adding 32 rounds to the nearest pixel, so 480 (7.5) gives 8
    // and 479 gives 7.
    return static_cast<int>((face->face->glyph->advance.x + 32) >> 6);
}

bool renderGlyph(const ResolvedFont& font, char32_t c, GlyphImage& out) {
    // Reset first, so a false return leaves nothing from an earlier glyph.
    out = GlyphImage{};
    if (font.face == nullptr) return false;
    FontFace* face = nullptr;
    if (!loadGlyph(font, c, face)) return false;
    FT_GlyphSlot slot = face->face->glyph;
    // Set before rendering, so a glyph without an image still moves the pen, by the same rounding
    // as glyphAdvance.
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Render_Mode mode = font.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    if (FT_Render_Glyph(slot, mode) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return false;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
    for (int y = 0; y < out.rows; ++y) {
        // FreeType's rows may be padded, so they are stepped by pitch, while coverage is packed at
        // exactly width bytes a row.
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        uint8_t* dst = out.coverage.data() + static_cast<size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            // One-bit rows hold eight pixels a byte, leftmost in the highest bit: x = 10 reads
            // byte 1 with mask 0x20. Grey rows hold a byte a pixel, stretched to 0..255 when there
            // are fewer than 256 levels: with 17 levels, 16 becomes 255.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                dst[x] = static_cast<uint8_t>(
                    bitmap.num_grays == 256 ? row[x] : row[x] * 255 / (bitmap.num_grays - 1));
        }
    }
    return true;
}
