// Fonts and text of the GDI stand-in: measuring, line breaking and drawing glyphs with grey
// levels into the bitmap of a memory context.
#include <algorithm>
#include <vector>

#include "platform/gdi/font_faces.h"
#include "platform/gdi/gdi_objects.h"

using namespace gdi;

namespace {

// The characters of a text as code points, each with the UTF-16 position after it.
struct Character {
    char32_t c;
    // A plain letter followed by a surrogate pair gives ends 1 and 3.
    int end;
};

// The count must not be negative, since it is cast to an unsigned size for the reservation.
std::vector<Character> decode(const char16_t* text, int count) {
    std::vector<Character> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count;) {
        char32_t c = text[i++];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
        // partner is kept as a character of its own.
        if (c >= 0xD800 && c < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        out.push_back({c, i});
    }
    return out;
}

// A negative count means the text ends at its first zero. Otherwise the count is taken as it
// stands, and a zero inside the text does not end it.
int lengthOf(const char16_t* text, int count) {
    if (count >= 0) return count;
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Resolves the face on first use and caches it in the font, which keeps ownership. Since this
// writes to a shared object, the lock must be held. A null result is not remembered, so the next
// call tries again.
ResolvedFont* resolvedOf(Font* font) {
    if (font == nullptr) return nullptr;
    if (!font->resolved) font->resolved = resolveFont(font->request);
    return font->resolved.get();
}

// One line of laid-out text: the characters from first to last (not included), its width.
struct Line {
    // Indexes into the decoded characters after shortcut marks are gone, not UTF-16 positions.
    size_t first;
    size_t last;
    int width;
};

bool isBreak(char32_t c) {
    return c == '\r' || c == '\n';
}

// Breaks one paragraph (no CR or LF inside) of width boxWidth into lines: whole words while
// they fit, a word wider than the line cut between characters (one at least a line); the
// spaces at a break belong to no line. A line's width leaves out its trailing spaces.
void wrapParagraph(const std::vector<Character>& chars, const std::vector<int>& advances,
                   size_t start, size_t end, int boxWidth, std::vector<Line>& lines) {
    while (true) {
        // k scans ahead while fitEnd and fitWidth remember the end of the last word that fitted;
        // width also counts the spaces after it. With advances of 10 and a box of 50, "ab cde"
        // reaches 20, then 30 with the space, then 60, so the line is "ab" with width 20 and the
        // next starts at "c".
        size_t k = start;
        int width = 0;
        size_t fitEnd = start;
        int fitWidth = 0;
        bool wrapped = false;
        while (k < end) {
            size_t wordEnd = k;
            int wordWidth = 0;
            while (wordEnd < end && chars[wordEnd].c != ' ') wordWidth += advances[wordEnd++];
            if (width + wordWidth > boxWidth) {
                // False when no word has fitted yet on this line, either because the first word is
                // too wide or because only leading spaces came before it. The word is then cut,
                // with those spaces counted in the line's width.
                if (fitEnd > start) {
                    lines.push_back({start, fitEnd, fitWidth});
                    start = k;
                } else {
                    size_t cut = k;
                    int cutWidth = width;
                    // Taking the first character regardless of width guarantees progress; a box
                    // narrower than one glyph would otherwise loop forever. With advances of 10
                    // and a box of 25, "abcd" becomes "ab" and "cd".
                    while (cut < wordEnd && (cut == start || cutWidth + advances[cut] <= boxWidth))
                        cutWidth += advances[cut++];
                    lines.push_back({start, cut, cutWidth});
                    start = cut;
                }
                wrapped = true;
                break;
            }
            width += wordWidth;
            fitEnd = wordEnd;
            fitWidth = width;
            k = wordEnd;
            while (k < end && chars[k].c == ' ') width += advances[k++];
        }
        if (!wrapped) {
            // An empty paragraph also ends here and yields an empty line of width 0, so blank
            // lines keep their height.
            lines.push_back({start, end, fitWidth});
            return;
        }
        while (start < end && chars[start].c == ' ') ++start;
        // Only spaces were left after the break, and they start no line of their own.
        if (start == end) return;
    }
}

// Splits the characters into lines as DrawTextW does.
std::vector<Line> layOut(const std::vector<Character>& chars, const std::vector<int>& advances,
                         UINT format, int boxWidth) {
    std::vector<Line> lines;
    const size_t n = chars.size();
    // CR and LF are not breaks here; they stay in the line and count with whatever advance they
    // were given.
    if (format & DT_SINGLELINE) {
        int width = 0;
        for (int a : advances) width += a;
        lines.push_back({0, n, width});
        return lines;
    }
    size_t i = 0;
    while (true) {
        // For "a", CR, LF, "b" the first pass ends at 1 and continues at 3, giving two lines. Two
        // LFs in a row give an empty line between them.
        size_t end = i;
        while (end < n && !isBreak(chars[end].c)) ++end;
        if (format & DT_WORDBREAK) {
            wrapParagraph(chars, advances, i, end, boxWidth, lines);
        } else {
            int width = 0;
            for (size_t k = i; k < end; ++k) width += advances[k];
            lines.push_back({i, end, width});
        }
        if (end == n) break;
        i = end + 1;
        if (chars[end].c == '\r' && i < n && chars[i].c == '\n') ++i; // CR LF is one break
        if (i == n) break; // a break at the very end starts no further line
    }
    return lines;
}

// Blends with rounding to the nearest value: coverage 255 gives fg exactly and 0 gives bg. For fg
// 200, bg 100 and coverage 64 the result is (12800 + 19100 + 127) / 255 = 125.
uint8_t mix(unsigned fg, unsigned bg, unsigned coverage) {
    return static_cast<uint8_t>((fg * coverage + bg * (255 - coverage) + 127) / 255);
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW* request) {
    try {
        if (request == nullptr) return nullptr;
        auto font = std::make_shared<Font>();
        font->request = *request;
        // The font is private to this call until add, so only the registration needs the lock.
        std::lock_guard guard(lock());
        return add(font);
    } catch (...) {
        return nullptr;
    }
}

BOOL GetTextExtentExPointW(HDC handle, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size) {
    try {
        std::lock_guard guard(lock());
        auto dc = findDc(handle);
        // Unlike DrawTextW, a negative count is refused rather than taken as zero-terminated. Null
        // text is accepted only with a count of 0.
        if (!dc || size == nullptr || (text == nullptr && count != 0) || count < 0) return FALSE;
        ResolvedFont* font = resolvedOf(fontOf(*dc));
        if (font == nullptr) return FALSE;
        const auto chars = decode(text, count);
        int extent = 0;
        int fitting = 0;
        // Position in UTF-16 units, so dx needs room for count entries. Both halves of a surrogate
        // pair get the extent after the whole character: a letter and a pair, each 10 wide, give
        // 10, 20, 20.
        int unit = 0;
        for (const Character& ch : chars) {
            extent += glyphAdvance(*font, ch.c);
            for (; unit < ch.end; ++unit) {
                if (dx != nullptr) dx[unit] = extent;
            }
            // The loop carries on beyond maxExtent, because size and dx cover the whole text.
            // Using the character's end means fit never splits a pair.
            if (extent <= maxExtent) fitting = ch.end;
        }
        if (fit != nullptr) *fit = fitting;
        size->cx = extent;
        size->cy = font->cellHeight;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

int DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format) {
    try {
        std::lock_guard guard(lock());
        auto dc = findDc(handle);
        if (!dc || text == nullptr || rect == nullptr) return 0;
        ResolvedFont* font = resolvedOf(fontOf(*dc));
        if (font == nullptr) return 0;
        const int length = lengthOf(text, count);

        // Shortcut marks: "&x" shows x, "&&" shows "&".
        std::vector<Character> chars = decode(text, length);
        // A mark takes the next character literally, so "&&&x" becomes "&x"; a lone "&" at the end
        // is dropped.
        if ((format & DT_NOPREFIX) == 0) {
            std::vector<Character> shown;
            for (size_t i = 0; i < chars.size(); ++i) {
                if (chars[i].c == '&' && i + 1 < chars.size())
                    ++i;
                else if (chars[i].c == '&')
                    continue;
                shown.push_back(chars[i]);
            }
            chars.swap(shown);
        }
        // Also reached when the text was just a single "&".
        if (chars.empty()) {
            if (format & DT_CALCRECT) {
                rect->right = rect->left;
                rect->bottom = rect->top;
            }
            return 0;
        }

        // Runs parallel to chars by index, so it must be built after the marks are removed. Layout
        // and drawing share it, which keeps the measured widths and pen positions in agreement.
        std::vector<int> advances(chars.size());
        for (size_t i = 0; i < chars.size(); ++i)
            advances[i] = isBreak(chars[i].c) && !(format & DT_SINGLELINE)
                              ? 0
                              : glyphAdvance(*font, chars[i].c);
        const int boxWidth = rect->right - rect->left;
        const auto lines = layOut(chars, advances, format, boxWidth);
        const int cell = font->cellHeight;
        int top = rect->top;
        if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
            top = rect->top + (rect->bottom - rect->top - cell) / 2;
        else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
            top = rect->bottom - cell;
        const int textHeight = static_cast<int>(lines.size()) * cell;
        // The distance from the rectangle's top to the bottom of the text. For top 10, bottom 40
        // and a cell of 16, centring starts the text at 17 and answers 23.
        const int result = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))
                               ? top - rect->top + cell
                               : textHeight;

        // Measuring leaves left and top alone and draws nothing. The result was worked out from
        // the rectangle as passed in, before it is changed here.
        if (format & DT_CALCRECT) {
            int widest = 0;
            for (const Line& line : lines) widest = std::max(widest, line.width);
            rect->right = rect->left + widest;
            rect->bottom = rect->top + textHeight;
            return result;
        }

        Bitmap* target = targetOf(*dc);
        // With the stock bitmap there is nothing to draw on, but the caller still gets the height.
        if (target == nullptr) return result;
        // Starting from the bitmap's bounds keeps writes inside its memory even with DT_NOCLIP,
        // which only drops the rectangle's limits.
        int clipLeft = 0, clipTop = 0, clipRight = target->width, clipBottom = target->height;
        if (!(format & DT_NOCLIP)) {
            clipLeft = std::max<int>(clipLeft, rect->left);
            clipTop = std::max<int>(clipTop, rect->top);
            clipRight = std::min<int>(clipRight, rect->right);
            clipBottom = std::min<int>(clipBottom, rect->bottom);
        }
        const bool opaque = dc->bkMode == OPAQUE;
        const COLORREF fg = dc->textColour;
        const COLORREF bg = dc->bkColour;
        const int step = bytesPerPixel(target->layout);
        // Four bytes hold a pixel of the widest layout. The colour is converted once and then
        // copied step bytes at a time.
        uint8_t bgSample[4];
        writePixel(target->layout, bgSample, bg);

        GlyphImage glyph;
        for (size_t l = 0; l < lines.size(); ++l) {
            const Line& line = lines[l];
            int x = rect->left;
            if (format & DT_CENTER)
                x += (boxWidth - line.width) / 2;
            else if (format & DT_RIGHT)
                x += boxWidth - line.width;
            const int y = top + static_cast<int>(l) * cell;
            // The line's background is filled before its glyphs, over its width without the
            // trailing spaces of a wrapped line.
            if (opaque) {
                const int x0 = std::max(x, clipLeft), x1 = std::min(x + line.width, clipRight);
                const int y0 = std::max(y, clipTop), y1 = std::min(y + cell, clipBottom);
                for (int py = y0; py < y1; ++py) {
                    // When clipping leaves no columns, x0 may lie outside the bitmap, so no
                    // address is formed.
                    uint8_t* p = x0 < x1 ? target->at(x0, py) : nullptr;
                    for (int px = x0; px < x1; ++px, p += step) std::copy_n(bgSample, step, p);
                }
            }
            const int baseline = y + font->ascent;
            int pen = x;
            for (size_t i = line.first; i < line.last; ++i) {
                // A character without an image still moves the pen.
                if (!renderGlyph(*font, chars[i].c, glyph)) {
                    pen += advances[i];
                    continue;
                }
                const int gx = pen + glyph.left;
                // glyph.top counts upwards from the baseline: baseline 30 and top 9 put the first
                // row at 21.
                const int gy = baseline - glyph.top;
                for (int row = 0; row < glyph.rows; ++row) {
                    const int py = gy + row;
                    if (py < clipTop || py >= clipBottom) continue;
                    const uint8_t* cov =
                        glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
                    for (int col = 0; col < glyph.width; ++col) {
                        const int px = gx + col;
                        const unsigned a = cov[col];
                        if (a == 0 || px < clipLeft || px >= clipRight) continue;
                        uint8_t* p = target->at(px, py);
                        // Opaque text blends with the exact background colour instead of reading
                        // back a pixel that may have lost low bits. Transparent text blends with
                        // what the bitmap holds, including glyphs drawn just before.
                        const COLORREF under = opaque ? bg : readPixel(target->layout, p);
                        writePixel(target->layout, p,
                                   RGB(mix(GetRValue(fg), GetRValue(under), a),
                                       mix(GetGValue(fg), GetGValue(under), a),
                                       mix(GetBValue(fg), GetBValue(under), a)));
                    }
                }
                pen += advances[i];
            }
        }
        return result;
    } catch (...) {
        return 0;
    }
}
