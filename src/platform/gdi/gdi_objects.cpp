// The handle table of the GDI stand-in, device contexts, selection and deletion.
#include "platform/gdi/gdi_objects.h"

#include <cstring>
#include <map>

#include "platform/gdi/font_faces.h"

namespace gdi {
namespace {

// Keeps GDI objects in one map from handle number to shared object, and builds creation,
// selection, queries and deletion on top of it. Contexts name their bitmap, font and brush by
// handle, so each use goes back through find. A bitmap also records the context it is selected
// into, and SelectObject and DeleteDC keep both sides in step. The exported calls take lock()
// first and the helpers take none; the mutex is not recursive, so a helper must not call an
// exported function.
struct Table {
    std::map<uintptr_t, std::shared_ptr<Object>> objects;
    // Only moves up, by 4 per object, so the number of a deleted handle is not handed out again
    // for a newer one.
    uintptr_t next = 0x6D000000;
    HGDIOBJ stockBitmap = nullptr;
    HGDIOBJ stockFont = nullptr;
    HGDIOBJ stockBrush = nullptr;
};

Table& table() {
    static Table* t = new Table; // lives for the whole run, also past static destruction
    return *t;
}

// Created on first use, then the same handle is answered each time. The stock flag makes
// DeleteObject refuse it and lets many contexts hold it at once. The caller holds the lock.
HGDIOBJ stockBitmap() {
    Table& t = table();
    if (t.stockBitmap == nullptr) {
        auto bitmap = std::make_shared<Bitmap>();
        bitmap->stock = true;
        bitmap->width = 1;
        bitmap->height = 1;
        // One pixel of 2 bytes, matching the default Rgb565 layout.
        bitmap->rowBytes = 2;
        bitmap->memory.assign(2, 0);
        t.stockBitmap = add(bitmap);
    }
    return t.stockBitmap;
}

HGDIOBJ stockFont() {
    Table& t = table();
    if (t.stockFont == nullptr) {
        auto font = std::make_shared<Font>();
        font->stock = true;
        font->request.lfWeight = FW_NORMAL;
        font->request.lfCharSet = DEFAULT_CHARSET;
        const char16_t name[] = u"Tahoma";
        // The size counts the terminating zero: 7 units, 14 bytes.
        std::memcpy(font->request.lfFaceName, name, sizeof name);
        t.stockFont = add(font);
    }
    return t.stockFont;
}

HGDIOBJ stockBrush() {
    Table& t = table();
    if (t.stockBrush == nullptr) {
        auto brush = std::make_shared<Brush>();
        brush->stock = true;
        brush->colour = RGB(255, 255, 255);
        t.stockBrush = add(brush);
    }
    return t.stockBrush;
}

// Lets a context's bitmap go, so it can be selected elsewhere or deleted.
void releaseBitmap(HGDIOBJ handle) {
    // The stock bitmap may come here too; its selectedInto is null already, as SelectObject sets
    // it only on other bitmaps.
    if (auto bitmap = findAs<Bitmap>(handle, Kind::Bitmap)) bitmap->selectedInto = nullptr;
}

// Fonts and brushes keep no record of the contexts using them, and several may share one, so all
// contexts are searched.
bool selectedAnywhere(HGDIOBJ handle) {
    for (auto& [key, object] : table().objects) {
        if (object->kind != Kind::Dc) continue;
        const Dc& dc = static_cast<const Dc&>(*object);
        if (dc.bitmap == handle || dc.font == handle || dc.brush == handle) return true;
    }
    return false;
}

} // namespace

std::mutex& lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

HGDIOBJ add(std::shared_ptr<Object> object) {
    Table& t = table();
    const uintptr_t key = t.next;
    t.next += 4;
    t.objects.emplace(key, std::move(object));
    return reinterpret_cast<HGDIOBJ>(key);
}

// The shared pointer keeps the object alive for the caller even if its handle is removed
// meanwhile.
std::shared_ptr<Object> find(HGDIOBJ handle) {
    auto& objects = table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

bool remove(HGDIOBJ handle) {
    return table().objects.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

std::shared_ptr<Dc> findDc(HDC dc) {
    return findAs<Dc>(dc, Kind::Dc);
}

// The plain pointer is owned by the table, so it holds only while the lock is held and the bitmap
// stays registered.
Bitmap* targetOf(const Dc& dc) {
    auto object = find(dc.bitmap);
    if (!object || object->kind != Kind::Bitmap || object->stock) return nullptr;
    return static_cast<Bitmap*>(object.get());
}

Font* fontOf(const Dc& dc) {
    auto object = find(dc.font);
    if (!object || object->kind != Kind::Font) return nullptr;
    return static_cast<Font*>(object.get());
}

} // namespace gdi

using namespace gdi;

// The context passed in is ignored; a new one starts with the stock objects, so its three handles
// are valid from the start.
HDC CreateCompatibleDC(HDC) {
    try {
        std::lock_guard guard(lock());
        auto dc = std::make_shared<Dc>();
        dc->bitmap = stockBitmap();
        dc->font = stockFont();
        dc->brush = stockBrush();
        return add(dc);
    } catch (...) {
        return nullptr;
    }
}

BOOL DeleteDC(HDC handle) {
    try {
        std::lock_guard guard(lock());
        auto dc = findDc(handle);
        if (!dc) return FALSE;
        // Must happen before the context goes: a selectedInto left naming a dead context would
        // make SelectObject refuse the bitmap everywhere else.
        releaseBitmap(dc->bitmap);
        remove(handle);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    try {
        std::lock_guard guard(lock());
        auto dc = findDc(handle);
        auto object = find(objectHandle);
        if (!dc || !object) return nullptr;
        HGDIOBJ previous = nullptr;
        switch (object->kind) {
        case Kind::Bitmap: {
            auto& bitmap = static_cast<Bitmap&>(*object);
            // A bitmap belongs to one context at a time. Selecting it again into the same context
            // passes and answers its own handle.
            if (!bitmap.stock && bitmap.selectedInto != nullptr && bitmap.selectedInto != handle)
                return nullptr;
            previous = dc->bitmap;
            // With A selected and B coming in, A's selectedInto is cleared, B's is set to this
            // context, and A is returned so the caller can restore it later.
            if (previous != objectHandle) releaseBitmap(previous);
            if (!bitmap.stock) bitmap.selectedInto = handle;
            dc->bitmap = objectHandle;
            break;
        }
        case Kind::Font:
            previous = dc->font;
            dc->font = objectHandle;
            break;
        case Kind::Brush:
            previous = dc->brush;
            dc->brush = objectHandle;
            break;
        case Kind::Dc:
            return nullptr;
        }
        return previous;
    } catch (...) {
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    try {
        std::lock_guard guard(lock());
        auto object = find(handle);
        if (!object || object->kind == Kind::Dc || object->stock) return FALSE;
        // Removing a selected object would leave a context with a handle that find no longer
        // resolves.
        if (selectedAnywhere(handle)) return FALSE;
        remove(handle);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    std::lock_guard guard(lock());
    auto dc = findDc(handle);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_FONT:
        return dc->font;
    case OBJ_BRUSH:
        return dc->brush;
    default:
        return nullptr;
    }
}

int GetObjectW(HGDIOBJ handle, int size, void* out) {
    std::lock_guard guard(lock());
    auto object = find(handle);
    if (!object) return 0;
    if (object->kind == Kind::Font) {
        // A null buffer asks for the size needed; the size argument is not looked at then.
        if (out == nullptr) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &static_cast<Font&>(*object).request, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (object->kind != Kind::Bitmap) return 0;
    auto& bitmap = static_cast<Bitmap&>(*object);
    // A DIB asked for with a buffer too small for DIBSECTION but large enough for BITMAP gets the
    // plain BITMAP part.
    const bool section = bitmap.dib && size >= static_cast<int>(sizeof(DIBSECTION));
    if (out == nullptr) return bitmap.dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info{};
    info.bmWidth = bitmap.width;
    info.bmHeight = bitmap.height;
    info.bmWidthBytes = bitmap.rowBytes;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bitsPerPixelOf(bitmap));
    // Points into the bitmap's own vector, so it is good only while the bitmap exists and its
    // memory is not reallocated.
    info.bmBits = bitmap.dib ? bitmap.memory.data() : nullptr;
    if (!section) {
        std::memcpy(out, &info, sizeof info);
        return sizeof info;
    }
    DIBSECTION dib{};
    dib.dsBm = info;
    dib.dsBmih = bitmap.header;
    std::memcpy(dib.dsBitfields, bitmap.masks, sizeof dib.dsBitfields);
    std::memcpy(out, &dib, sizeof dib);
    return sizeof dib;
}

int SetBkMode(HDC handle, int mode) {
    std::lock_guard guard(lock());
    auto dc = findDc(handle);
    // 0 can report failure because neither valid mode has that value.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    const int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
    std::lock_guard guard(lock());
    auto dc = findDc(handle);
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->bkColour;
    // Keeps the three channel bytes: 0x02123456 is stored as 0x123456. A stored colour can
    // therefore never equal CLR_INVALID, the failure answer.
    dc->bkColour = colour & 0xFFFFFF;
    return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
    std::lock_guard guard(lock());
    auto dc = findDc(handle);
    if (!dc) return CLR_INVALID;
    const COLORREF previous = dc->textColour;
    dc->textColour = colour & 0xFFFFFF;
    return previous;
}
