// GDI drawing on memory device contexts: fonts and text (FreeType glyphs found through
// fontconfig), device-dependent bitmaps, DIB sections, solid brushes and block copies.
//
// Text is drawn with grey-level antialiasing. In OPAQUE background mode every glyph pixel is a
// mix of the text colour and the background colour by its coverage, laid on a cell filled
// with the background colour; in TRANSPARENT mode it is mixed with the pixel already there.
// A pixel no glyph touches therefore keeps the background colour exactly.
//
// Handles are numbers that name objects held here; they are never dereferenced. Every call
// may come from any thread. No exception leaves these functions.
#pragma once

#include "platform/display/device_context.h"
#include "platform/types.h"

using HGDIOBJ = HANDLE;
using HBITMAP = HANDLE;
using HFONT = HANDLE;
using HBRUSH = HANDLE;
using COLORREF = DWORD; // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>(c >> 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

constexpr int LF_FACESIZE = 32;

// A font request. lfHeight > 0 asks for that cell height (ascent plus descent) in pixels,
// lfHeight < 0 for that character (em) height, 0 for a default height of 12.
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight; // 0 or 400 normal, 700 bold
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3; // glyphs without grey levels
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows stored bottom-up; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits; // null for a device-dependent bitmap
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// GetCurrentObject types.
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr DWORD SRCCOPY = 0x00CC0020;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;

// Device contexts. CreateCompatibleDC gives a memory context (whatever dc is) holding the stock
// objects: a 1 x 1 bitmap (nothing is drawn until a bitmap is selected), the system font and
// a white brush; background mode OPAQUE, background white, text black. Null on failure.
HDC CreateCompatibleDC(HDC dc);
// Releases a context made by CreateCompatibleDC; the objects selected into it are let go and
// can be deleted.
BOOL DeleteDC(HDC dc);
// Selects a bitmap, font or brush and answers the one of that kind selected before, so it can
// be selected back. Null for an unknown object or context, or a bitmap that is selected into
// another context.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap, font or brush. FALSE (and nothing deleted) while it is selected into a
// context, or for an unknown or stock object.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Fills a BITMAP (or a DIBSECTION for a DIB section given room for one), a LOGFONTW, or
// answers 0. With out null, the size that would be written.
int GetObjectW(HGDIOBJ object, int size, void* out);

int SetBkMode(HDC dc, int mode);                // previous mode, 0 on failure
COLORREF SetBkColor(HDC dc, COLORREF colour);   // previous colour, CLR_INVALID on failure
COLORREF SetTextColor(HDC dc, COLORREF colour); // previous colour, CLR_INVALID on failure

// Fonts: the face is asked of fontconfig by name ("Tahoma" is answered with the installed
// sans-serif face when it is missing), weight and italic. Characters the face lacks are taken
// from another installed face that has them.
HFONT CreateFontIndirectW(const LOGFONTW* font);

// The extent of the first count characters in the selected font: cx the sum of the advances,
// cy the cell height. With fit, the number of characters that fit within maxExtent; with dx,
// the extent after each of them.
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size);
// Draws text (count -1: up to its terminator) in rect and answers the height of the text:
// the number of lines times the cell height (0 for an empty text and on failure). Lines break
// at CR, LF and CR LF unless DT_SINGLELINE; with DT_WORDBREAK also between words where a word
// would pass the right edge (a word wider than the whole line is broken between characters).
// Unless DT_NOPREFIX, an ampersand is not shown (it marks a shortcut; "&&" shows one).
// A line break at the very end of the text starts no further line. Output is clipped to rect unless
// DT_NOCLIP. DT_CALCRECT draws nothing and sets rect's right and bottom to the extent of the text.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);

// A device-dependent bitmap of 16 bits per pixel (RGB565), all black unless bits gives its
// rows (top-down, 2 bytes a pixel). Null for planes other than 1, other depths, non-positive
// sizes or no memory.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap whose pixels the caller reaches at *bits: 16 bits (BI_RGB: 5-5-5; BI_BITFIELDS
// with the masks after the header: 5-6-5 or 5-5-5), 24 bits (B, G, R) or 32 bits (B, G, R,
// unused), rows padded to 4 bytes, bottom-up for a positive height. The memory starts zeroed.
// Null (and *bits null) for other formats, a zero size or no memory.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

HBRUSH CreateSolidBrush(COLORREF colour);
// Fills left <= x < right, top <= y < bottom of the context's bitmap. 1 on success.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Copies a width x height block between the bitmaps of two contexts (SRCCOPY only),
// converting pixel formats; parts outside either bitmap are left out.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
