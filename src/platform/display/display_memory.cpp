/*
 * Keeps the one block of emulated display memory and works out from a panel's strides how screen
 * pixels lie in it. A single shared state holds the panel, the block and the derived sizes; the
 * public functions reach it under one lock, mostly through current(), which rebuilds it when the
 * device profile has changed and no panel was set explicitly. The read functions walk the picture
 * as the user sees it, map each position back to a screen pixel and fetch its cell. The lock
 * covers only the call itself, so a pointer handed out earlier does not survive a change of panel.
 */
#include "platform/display/display_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
// Far beyond any phone panel; keeps the size arithmetic of a bad panel description in range.
constexpr long long memoryLimit = 64ll * 1024 * 1024;

struct PanelState {
    DisplayPanel panel;
    bool explicitPanel = false;
    // The profile the state was last built for, compared by address; null makes current() build
    // again.
    const DeviceProfile* source = nullptr;
    bool valid = false;
    std::vector<uint8_t> memory;
    int screenWidth = 0;
    int screenHeight = 0;
    // Bytes from the start of the block to screen pixel (0, 0); not zero when a stride is
    // negative.
    size_t frameOffset = 0;
};

// Recursive because readDisplayRgb holds it while calling readDisplayPixels, which takes it again.
std::recursive_mutex stateLock;

// Never destroyed: a front end may still look at the panel while the program ends.
PanelState& state() {
    static PanelState* s = new PanelState();
    return *s;
}

struct Geometry {
    int screenWidth;
    int screenHeight;
    size_t frameOffset;
    size_t bytes;
};

// The screen a panel's strides describe. One of the strides must step one 16-bit cell and the
// other one whole memory row, so that every screen pixel is its own cell of the block.
bool geometryOf(const DisplayPanel& p, Geometry& g) {
    if (p.memoryWidth <= 0 || p.memoryHeight <= 0) return false;
    // Computed in 64 bits, where even two largest int values times 2 still fit, so the limit test
    // sees the true size.
    long long bytes = 2ll * p.memoryWidth * p.memoryHeight;
    if (bytes > memoryLimit) return false;
    // Widened before the sign is turned, because the smallest int has no positive counterpart in
    // int.
    long long ax = p.strideX < 0 ? -static_cast<long long>(p.strideX) : p.strideX;
    long long ay = p.strideY < 0 ? -static_cast<long long>(p.strideY) : p.strideY;
    long long row = 2ll * p.memoryWidth;
    if (ax == 2 && ay == row) {
        g.screenWidth = p.memoryWidth;
        g.screenHeight = p.memoryHeight;
    } else if (ay == 2 && ax == row) {
        g.screenWidth = p.memoryHeight;
        g.screenHeight = p.memoryWidth;
    } else {
        return false;
    }
    // A negative stride walks down from the far end, so pixel (0, 0) is moved up by the whole
    // walk. For htc-touch (memory 320 x 240, strides 640 and -2) the screen is 240 x 320 and the
    // offset is 319 * 2 = 638, the last cell of the first memory row.
    long long offset = 0;
    if (p.strideX < 0) offset += (g.screenWidth - 1) * ax;
    if (p.strideY < 0) offset += (g.screenHeight - 1) * ay;
    g.frameOffset = static_cast<size_t>(offset);
    g.bytes = static_cast<size_t>(bytes);
    return true;
}

bool install(PanelState& s, const DisplayPanel& panel) {
    Geometry g{};
    if (!geometryOf(panel, g)) return false;
    try {
        // The new block is made first and then swapped in, so a failed allocation leaves the old
        // panel and memory as they were. After the swap the old block is freed, and pointers into
        // it are dead.
        std::vector<uint8_t> memory(g.bytes, 0);
        s.memory.swap(memory);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.panel = panel;
    s.valid = true;
    s.screenWidth = g.screenWidth;
    s.screenHeight = g.screenHeight;
    s.frameOffset = g.frameOffset;
    return true;
}

// The state, brought in line with the current device profile when no panel was set.
PanelState& current() {
    PanelState& s = state();
    if (!s.explicitPanel && s.source != &currentDeviceProfile()) {
        // Recorded before the attempt, so a profile that cannot be installed is not tried again on
        // every call. The state then keeps the panel's description but has no memory: the pointers
        // are null and the sizes 0.
        s.source = &currentDeviceProfile();
        if (!install(s, panelOfProfile(*s.source))) {
            s.valid = false;
            s.panel = panelOfProfile(*s.source);
            s.memory.clear();
            s.screenWidth = s.screenHeight = 0;
            s.frameOffset = 0;
        }
    }
    return s;
}

// Does no range check: x and y must lie on the screen. The sum is signed because strides may be
// negative; on htc-touch pixel (1, 2) lies at 638 + 640 - 4 = 1274.
uint16_t cellAt(const PanelState& s, int x, int y) {
    long long at = static_cast<long long>(s.frameOffset) +
                   static_cast<long long>(x) * s.panel.strideX +
                   static_cast<long long>(y) * s.panel.strideY;
    const uint8_t* p = s.memory.data() + at;
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Copies the top bits into the low ones so the full range is reached: 31 becomes 248 | 7 = 255, 16
// becomes 128 | 4 = 132, and 0 stays 0.
uint8_t widen5(unsigned v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t widen6(unsigned v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
} // namespace

DisplayPanel panelOfProfile(const DeviceProfile& profile) {
    DisplayPanel p;
    p.memoryWidth = profile.memoryWidth;
    p.memoryHeight = profile.memoryHeight;
    p.strideX = profile.strideX;
    p.strideY = profile.strideY;
    p.rgb555 = profile.rgb555;
    p.hasRawFrameBuffer = profile.hasRawFrameBuffer;
    p.hasDirectDraw = profile.hasDirectDraw;
    // A profile has no field for this, so it is fixed here; directDrawFault likewise keeps its
    // default of None.
    p.hasGapi = true;
    p.rawFormat = profile.rgb555 ? 2 : 1;
    return p;
}

bool useDisplayPanel(const DisplayPanel& panel) {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    PanelState& s = state();
    if (!install(s, panel)) return false;
    // Set only after install has succeeded, so a refused panel does not stop the display from
    // following the profile.
    s.explicitPanel = true;
    s.source = nullptr;
    return true;
}

void resetDisplayPanel() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    PanelState& s = state();
    s.explicitPanel = false;
    // Clearing the source forces a rebuild even when the profile is the same as before, so the
    // memory starts black again.
    s.source = nullptr;
    current();
}

// The reference is to the shared state, not a copy: a later change of panel overwrites what it
// shows.
const DisplayPanel& displayPanel() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    return current().panel;
}

int displayScreenWidth() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    return current().screenWidth;
}

int displayScreenHeight() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    return current().screenHeight;
}

uint8_t* displayFramePointer() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    PanelState& s = current();
    return s.valid ? s.memory.data() + s.frameOffset : nullptr;
}

uint8_t* displayMemoryBase() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    PanelState& s = current();
    return s.valid ? s.memory.data() : nullptr;
}

size_t displayMemoryBytes() {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    PanelState& s = current();
    return s.valid ? s.memory.size() : 0;
}

bool readDisplayPixels(int orientation, std::vector<uint16_t>& pixels, int& width, int& height) {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    const PanelState& s = current();
    if (!s.valid) return false;
    const int sw = s.screenWidth;
    const int sh = s.screenHeight;
    const bool quarter = orientation == 1 || orientation == 4;
    const int w = quarter ? sh : sw;
    const int h = quarter ? sw : sh;
    try {
        pixels.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t at = 0;
    // (ux, uy) is a place in the turned picture, (x, y) the screen pixel shown there. With a 240 x
    // 320 screen and orientation 1 the picture is 320 x 240: its top left is screen (0, 319) and
    // its top right (0, 0), so the left column is read from the bottom up. Orientation 4 starts at
    // (239, 0) and reads the right column downward.
    for (int uy = 0; uy < h; ++uy) {
        for (int ux = 0; ux < w; ++ux) {
            int x, y;
            switch (orientation) {
            case 1:
                x = uy, y = sh - 1 - ux;
                break;
            case 2:
                x = sw - 1 - ux, y = sh - 1 - uy;
                break;
            case 4:
                x = sw - 1 - uy, y = ux;
                break;
            default:
                x = ux, y = uy;
                break;
            }
            pixels[at++] = cellAt(s, x, y);
        }
    }
    width = w;
    height = h;
    return true;
}

bool readDisplayRgb(int orientation, std::vector<uint8_t>& rgb, int& width, int& height) {
    std::lock_guard<std::recursive_mutex> lock(stateLock);
    std::vector<uint16_t> pixels;
    int w = 0, h = 0;
    if (!readDisplayPixels(orientation, pixels, w, h)) return false;
    // Still under the same lock as the read above, so the format belongs to the pixels just taken.
    // It follows rgb555, not the rawFormat code.
    const bool rgb555 = current().panel.rgb555;
    try {
        rgb.assign(pixels.size() * 3, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* out = rgb.data();
    for (uint16_t v : pixels) {
        if (rgb555) {
            *out++ = widen5((v >> 10) & 31);
            *out++ = widen5((v >> 5) & 31);
        } else {
            *out++ = widen5(v >> 11);
            *out++ = widen6((v >> 5) & 63);
        }
        *out++ = widen5(v & 31);
    }
    // The caller's sizes are written only once both buffers are filled.
    width = w;
    height = h;
    return true;
}
