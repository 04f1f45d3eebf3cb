/*
 * Reads the phone's state from the registry and the clock and turns it into what the status bar
 * shows: texts rendered into images, brush colours and icon numbers. The functions do not depend
 * on one another's results, except that readConnectionIcons also refreshes the ring mode. A key or
 * value that cannot be read falls back to a default, so a failed read still leaves a defined
 * state.
 */
#include "status/phone_sources.h"

#include <cstring>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/time_format.h"
#include "platform/wide_string.h"
#include "raster/colour.h"
#include "status/phone_state.h"

namespace {

constexpr DWORD flightModeBit = 0x10;
constexpr DWORD operatorNameBytes = 260;
constexpr uint32_t singleLine = 32;

// A DWORD of an open key; false leaves *value as it was.
bool readDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD data = 0, bytes = sizeof data, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes) !=
        ERROR_SUCCESS)
        return false;
    *value = data;
    return true;
}

void renderStatusText(Image& image, const char16_t* text) {
    image.renderText(frameBuffer, 13 * pixelScale, 400, 0xFFFFFF, text, singleLine, 0, 0, 0, 0);
}

} // namespace

void readOperatorName() {
    operatorX = 1;
    HKEY key = 0;
    bool opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, KEY_READ, &key) ==
                  ERROR_SUCCESS;
    DWORD status = 0; // a missing value counts as 0
    if (opened) readDword(key, u"Status", &status);
    // Flight mode takes precedence over any stored operator name. If the key did not open, status
    // is still 0 and the text becomes the no-service one.
    if (status & flightModeBit) {
        wideCopy(operatorText, MAX_PATH, langText[FlightModeText]);
    } else {
        // Room for the name and one more character, so a name stored without its terminator
        // still ends here.
        char16_t name[operatorNameBytes / sizeof(char16_t) + 1] = {};
        DWORD bytes = operatorNameBytes, type = 0;
        if (opened && RegQueryValueExW(key, u"Current Operator Name", nullptr, &type,
                                       reinterpret_cast<BYTE*>(name), &bytes) == ERROR_SUCCESS) {
            // The buffer has 260 / 2 + 1 = 131 characters, so a full read of 260 bytes puts the
            // terminator at index 130, the last one. A longer name makes the query fail and shows
            // the no-service text.
            name[bytes / sizeof(char16_t)] = 0;
            wideCopy(operatorText, MAX_PATH, name);
            operatorX = 21;
        } else {
            wideCopy(operatorText, MAX_PATH, langText[NoServiceText]);
        }
    }
    renderStatusText(operatorImage, operatorText);
    // Closed on every path that opened it, after the last query that uses it.
    if (opened) RegCloseKey(key);
}

// The brush is red up to 20 percent and light grey from 21, but charging 1 overrides both with
// green. At 100 percent while charging, chargeState becomes 2 instead of the 1 passed in.
void setBatteryState(uint8_t percent, uint8_t charging) {
    batteryLevel = percent;
    chargeState = charging;
    batteryBrush.setColour(percent > 20 ? rgb565(230, 230, 230) : rgb565(230, 0, 0));
    if (charging == 1) {
        batteryBrush.setColour(rgb565(0, 230, 20));
        chargePulse = 32;
        if (percent == 100) chargeState = 2;
    } else {
        chargePulse = 28;
    }
}

void updateClockText() {
    char16_t text[clockTextRoom] = {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    // An empty timeFormat selects the system locale's own format, without seconds or time marker.
    int written =
        timeFormat[0] != 0
            ? GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &now, timeFormat, text, clockTextRoom)
            : GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS | TIME_NOTIMEMARKER, &now,
                             nullptr, text, clockTextRoom);
    if (written == 0) text[0] = 0; // a format that gives more than the room shows no clock
    // The whole text is compared, so a shorter new text never hides behind a longer old one.
    if (wideEqualsNoCase(std::u16string_view(clockText, wideLength(clockText)),
                         std::u16string_view(text, wideLength(text))))
        return;
    // Reached when the text has changed, so calls within the same displayed time cost neither a
    // redraw nor a new rendering.
    wideCopy(clockText, clockTextRoom, text);
    redrawNeeded = true;
    renderStatusText(clockImage, clockText);
}

void readRingMode() {
    DWORD mode = 0; // a missing value counts as 0
    RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\ShellOverrides", u"Mode",
                     &mode);
    // Mode 0 gives icon 2, mode 1 gives icon 3 and any other value icon 1.
    statusIconSlots[0] = mode == 0 ? 2 : mode == 1 ? 3 : 1;
}

void readConnectionIcons() {
    readRingMode();

    DWORD bluetooth = 0, wifi = 0;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Hardware", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        readDword(key, u"Bluetooth", &bluetooth);
        readDword(key, u"Wifi", &wifi);
        RegCloseKey(key);
    }
    // Both values are bit masks: a Wifi value of 3 has bit 0x2 set and gives icon 5, while 1 gives
    // 0.
    statusIconSlots[1] = (bluetooth & 0x1) ? 4 : 0;
    statusIconSlots[2] = (wifi & 0x2) ? 5 : 0;

    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WIDCOMM\\BTConfig\\Platform\\PowerMode", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        // When this key exists its mask alone decides, and a missing value counts as no profile.
        // The 0x4 bit of the Bluetooth value read above is used when the key cannot be opened.
        DWORD profiles = 0;
        readDword(key, u"ActiveProfileMask", &profiles);
        statusIconSlots[3] = profiles != 0 ? 6 : 0;
        RegCloseKey(key);
    } else {
        statusIconSlots[3] = (bluetooth & 0x4) ? 6 : 0;
    }

    DWORD connections = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Connections", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        readDword(key, u"Count", &connections);
        RegCloseKey(key);
    }
    // Any nonzero count gives the same icon, and a missing key or value counts as no connection.
    statusIconSlots[4] = connections != 0 ? 7 : 0;
}
