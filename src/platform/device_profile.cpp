#include "platform/device_profile.h"

namespace {
// clang-format off
const DeviceProfile profiles[] = {
    // name            memW memH strideX strideY 555    raw    ddraw  sysW sysH oem                        orient sensor wheel  ver
    {"qvga",           240, 320,    2,   480, false, false, true,  240, 320, "ZAZ Emulated QVGA",          0, false, false, 5, 2},
    {"qvga-landscape", 320, 240,    2,   640, false, false, true,  320, 240, "ZAZ Emulated QVGA Landscape", 0, false, false, 5, 2},
    {"square",         320, 320,    2,   640, false, true,  false, 320, 320, "ZAZ Emulated Square",        0, false, false, 5, 2},
    {"vga",            480, 640,    2,   960, false, false, true,  480, 640, "ZAZ Emulated VGA",           0, false, false, 6, 1},
    {"vga-doubled",    480, 640,    2,   960, false, false, true,  240, 320, "ZAZ Emulated VGA Doubled",   0, false, false, 5, 2},
    {"vga-landscape",  640, 480,    2,  1280, false, false, true,  480, 360, "ZAZ Emulated VGA Landscape", 0, false, false, 6, 1},
    // A panel mounted turned: memory rows run down the screen, so one screen pixel to the
    // right is one memory row (640 bytes) and one screen row down is one pixel back. Its own
    // orientation is landscape (320 x 240): held upright the system reports it turned (4),
    // so the system's size is 240 x 320 and the drawing view turns the frame upright.
    {"htc-touch",      320, 240,  640,    -2, false, true,  true,  320, 240, "HTC Touch Diamond P3700",    4, true,  true,  5, 2},
    {nullptr, 0, 0, 0, 0, false, false, false, 0, 0, nullptr, 0, false, false, 0, 0},
};
// clang-format on
const DeviceProfile* current = &profiles[0];
} // namespace

const DeviceProfile* deviceProfiles() {
    return profiles;
}

const DeviceProfile* findDeviceProfile(const std::string& name) {
    for (const DeviceProfile* p = profiles; p->name != nullptr; ++p) {
        if (name == p->name) return p;
    }
    return nullptr;
}

const DeviceProfile& currentDeviceProfile() {
    return *current;
}

bool selectDeviceProfile(const std::string& name) {
    const DeviceProfile* p = findDeviceProfile(name);
    if (p == nullptr) return false;
    current = p;
    return true;
}
