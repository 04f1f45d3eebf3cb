/*
 * Lays out, steers and paints a modal list of names with a title row on top and a Cancel row at
 * the bottom. layoutContactList must come first, since hit testing, moving, scrolling and drawing
 * all work from the sizes it stores in the view. The mark runs from 0 to count, where count itself
 * stands for the Cancel row. Drawing dims the caller's RGB picture into a GDI bitmap, paints the
 * rows there and copies the result back.
 */
#include "platform/pim/contact_list_view.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/wide_string.h"

namespace {

constexpr COLORREF titleBackground = RGB(32, 32, 32);
constexpr COLORREF markBackground = RGB(52, 101, 164);
constexpr COLORREF cancelBackground = RGB(64, 64, 64);
constexpr COLORREF textColour = RGB(255, 255, 255);
constexpr COLORREF quietText = RGB(160, 160, 160);

// Scrolls by the least that brings the mark into view: with first 0 and 10 visible rows, marking
// index 10 makes first 1.
void keepMarkShown(ContactListView& v) {
    if (v.marked >= v.count) return; // the Cancel row is always shown
    if (v.marked < v.first) v.first = v.marked;
    if (v.marked >= v.first + v.visibleRows) v.first = v.marked - v.visibleRows + 1;
}

void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr) return;
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void text(HDC dc, const char16_t* s, int left, int top, int right, int bottom, UINT align,
          COLORREF colour) {
    SetTextColor(dc, colour);
    RECT r{left, top, right, bottom};
    // DT_NOPREFIX keeps an "&" in a name as a character instead of an underline mark, and
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextW(dc, s, -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

HFONT makeFont(int height, LONG weight) {
    LOGFONTW font{};
    // A positive height asks for the height of the whole character cell, not of the letters alone.
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfQuality = ANTIALIASED_QUALITY;
    wideCopy(font.lfFaceName, LF_FACESIZE, u"Tahoma");
    return CreateFontIndirectW(&font);
}

void drawRows(HDC dc, const ContactListView& v, const std::vector<std::u16string>& names) {
    const int r = v.rowHeight;
    const int pad = std::max(4, r / 4);
    fill(dc, 0, 0, v.width, r, titleBackground);
    HFONT bold = makeFont(r * 6 / 10, FW_BOLD);
    HFONT normal = makeFont(r * 6 / 10, FW_NORMAL);
    HGDIOBJ old = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    text(dc, u"Choose a contact", pad, 0, v.width - pad, r, DT_CENTER, textColour);
    SelectObject(dc, normal);
    if (v.count == 0) text(dc, u"No contacts", pad, r, v.width - pad, 2 * r, DT_LEFT, quietText);
    for (int row = 0; row < v.visibleRows && v.first + row < v.count; ++row) {
        const int index = v.first + row;
        const int top = r + row * r;
        if (index == v.marked) fill(dc, 0, top, v.width, top + r, markBackground);
        // count and names reach this function separately, so the index is checked against the list
        // too.
        if (static_cast<size_t>(index) < names.size())
            text(dc, names[static_cast<size_t>(index)].c_str(), pad, top, v.width - pad, top + r,
                 DT_LEFT, textColour);
    }
    // Where the shown names lie in the whole list, when it does not fit.
    if (v.count > v.visibleRows && v.count > 0) {
        // With 40 names, 10 visible, rows of 20 and first 20, the span is 200 and the bar runs
        // from 20 + 100 = 120 to 20 + 150 = 170. In a very long list it is still 2 pixels high.
        const int span = v.visibleRows * r;
        const int top = r + span * v.first / v.count;
        const int bottom = r + span * std::min(v.count, v.first + v.visibleRows) / v.count;
        fill(dc, v.width - 3, top, v.width, std::max(bottom, top + 2), quietText);
    }
    const int cancelTop = v.height - r;
    fill(dc, 0, cancelTop, v.width, v.height,
         v.marked >= v.count ? markBackground : cancelBackground);
    text(dc, u"Cancel", pad, cancelTop, v.width - pad, v.height, DT_CENTER, textColour);
    // The fonts must be out of the device context before they are deleted.
    SelectObject(dc, old);
    if (bold != nullptr) DeleteObject(bold);
    if (normal != nullptr) DeleteObject(normal);
}

} // namespace

void layoutContactList(ContactListView& v, int width, int height, int count) {
    v.width = width;
    v.height = height;
    v.count = std::max(0, count);
    // A height of 320 gives rows of 26 and (320 - 52) / 26 = 10 visible names, with 8 pixels left
    // over above Cancel. The lower limits keep the row height from being zero, and one row counts
    // as visible even on a tiny screen.
    v.rowHeight = std::max(16, height / 12);
    v.visibleRows = std::max(1, (height - 2 * v.rowHeight) / v.rowHeight);
    v.first = 0;
    v.marked = 0; // with no names, the Cancel row
}

int contactListHit(const ContactListView& v, int x, int y) {
    if (x < 0 || y < 0 || x >= v.width || y >= v.height || v.rowHeight <= 0)
        return contactListNothing;
    // Cancel is measured from the bottom edge and tested first. At height 320 it starts at 294,
    // the names cover 26 to 285, and 286 to 293 gives row 10, which is not visible and so hits
    // nothing.
    if (y >= v.height - v.rowHeight) return contactListCancel;
    if (y < v.rowHeight) return contactListNothing;
    const int row = (y - v.rowHeight) / v.rowHeight;
    const int index = v.first + row;
    return row < v.visibleRows && index < v.count ? index : contactListNothing;
}

// Stepping past the last name lands on Cancel, and the mark stops at both ends without wrapping
// round.
void moveContactListMark(ContactListView& v, int step) {
    v.marked = std::clamp(v.marked + step, 0, v.count);
    keepMarkShown(v);
}

// Moves only the view; the mark may go out of sight until its next move scrolls back to it.
void scrollContactList(ContactListView& v, int rows) {
    v.first = std::clamp(v.first + rows, 0, std::max(0, v.count - v.visibleRows));
}

int markedContactChoice(const ContactListView& v) {
    return v.marked < v.count ? v.marked : contactListCancel;
}

// rgb is both the screen beneath and the result, three bytes a pixel, red first, without padding.
// On failure it is left unchanged.
bool drawContactList(const ContactListView& v, const std::vector<std::u16string>& names,
                     std::vector<uint8_t>& rgb) {
    // At the largest size allowed, 16384 * 16384 * 3 is 805,306,368 bytes, which still fits 32
    // bits.
    if (v.width <= 0 || v.height <= 0 || v.width > 16384 || v.height > 16384) return false;
    const size_t w = static_cast<size_t>(v.width), h = static_cast<size_t>(v.height);
    if (rgb.size() != w * h * 3) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = v.width;
    info.bmiHeader.biHeight = -v.height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) {
        if (dib != nullptr) DeleteObject(dib);
        DeleteDC(dc);
        return false;
    }
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 241 needs 723 and takes 724.
    const size_t stride = (w * 3 + 3) & ~size_t{3};
    auto* dibBytes = static_cast<uint8_t*>(bits);
    // The screen beneath, dimmed to a third.
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(y * w + x) * 3];
            uint8_t* q = dibBytes + y * stride + x * 3;
            // A 24-bit bitmap stores blue first, so red and blue change places here and again on
            // the way back.
            q[0] = p[2] / 3;
            q[1] = p[1] / 3;
            q[2] = p[0] / 3;
        }
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    drawRows(dc, v, names);
    // Takes the bitmap out of the device context, since one still selected cannot be deleted.
    SelectObject(dc, oldBitmap);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* q = dibBytes + y * stride + x * 3;
            uint8_t* p = &rgb[(y * w + x) * 3];
            p[0] = q[2];
            p[1] = q[1];
            p[2] = q[0];
        }
    DeleteDC(dc);
    DeleteObject(dib);
    return true;
}
