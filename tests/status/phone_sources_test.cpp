/*
 * Puts registry values into a throw-away device, runs the readers or sends the window message that
 * leads to them, and checks the globals they fill: the operator text and its x, the battery state,
 * the icon slots and the clock text. Those globals outlive a test, so the fixture resets the phone
 * state before and after each one. The device is a fixture member and so is open before any
 * registry call. Message tests clear redrawNeeded first, since only a false-to-true change shows
 * that the call asked for a redraw.
 */
#include "status/phone_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "config/language.h"
#include "config/settings.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/wide_string.h"
#include "platform/window/message.h"
#include "raster/colour.h"
#include "status/phone_state.h"
#include "test_device.h"

namespace {

const char16_t* const phoneKey = u"System\\State\\Phone";
const char16_t* const hardwareKey = u"System\\State\\Hardware";
const char16_t* const widcommKey = u"SOFTWARE\\WIDCOMM\\BTConfig\\Platform\\PowerMode";
const char16_t* const connectionsKey = u"System\\State\\Connections";
const char16_t* const ringKey = u"ControlPanel\\Notifications\\ShellOverrides";

// Creates the key when it is missing, so callers need no set-up. The byte count goes through
// unchanged, which lets setText store a string without its end. A failed ASSERT leaves only this
// helper; the calling test goes on.
void setValue(HKEY root, const char16_t* subKey, const char16_t* name, DWORD type, const void* data,
              DWORD bytes) {
    HKEY key = 0;
    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void setDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD value) {
    setValue(root, subKey, name, REG_DWORD, &value, sizeof value);
}

// The size counts bytes, not characters: "Carrier" is stored as 16 bytes with its terminator and
// 14 without. Reading one character past the text is in bounds because c_str() ends in a zero.
void setText(const char16_t* subKey, const char16_t* name, std::u16string_view text,
             bool terminated = true) {
    std::u16string bytes(text);
    setValue(HKEY_LOCAL_MACHINE, subKey, name, REG_SZ, bytes.c_str(),
             static_cast<DWORD>((bytes.size() + (terminated ? 1 : 0)) * sizeof(char16_t)));
}

std::u16string shown(const char16_t* text) {
    return std::u16string(text, wideLength(text));
}

class PhoneSources : public ::testing::Test {
  protected:
    void SetUp() override {
        resetPhoneState();
        pixelScale = 1;
        wideCopy(langText[FlightModeText], langTextRoom, u"Flight Mode");
        wideCopy(langText[NoServiceText], langTextRoom, u"No Service");
    }
    // The clock test changes the time format and the wall clock; undoing both here keeps them from
    // later tests whatever the result.
    void TearDown() override {
        resetPhoneState();
        timeFormat[0] = 0;
        setFixedWallClock(0);
    }
    TestDevice device_;
};

} // namespace

// Status bit 0x10 wins over a stored name: 0x10 with "Carrier" still shows "Flight Mode" at x 1.
// Without that bit a present name goes at x 21, even when empty, and a missing one gives "No
// Service" at x 1.
TEST_F(PhoneSources, OperatorNameFlightModeAndNoService) {
    struct Case {
        DWORD status;
        bool hasName;
        const char16_t* name;
        bool terminated;
        const char16_t* text;
        int x;
    } cases[] = {
        {0, true, u"Carrier", true, u"Carrier", 21},
        {0x10, true, u"Carrier", true, u"Flight Mode", 1},
        {0x11, false, u"", true, u"Flight Mode", 1},
        {0x01, true, u"", true, u"", 21}, // an empty name: bars and no name
        {0, true, u"Unended", false, u"Unended", 21},
        {0, false, u"", true, u"No Service", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        HKEY key = 0;
        // All rows share one device, so the previous name must go first; otherwise the last row
        // would still find "Unended" instead of a missing value.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, phoneKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, u"Current Operator Name");
            RegCloseKey(key);
        }
        setDword(HKEY_LOCAL_MACHINE, phoneKey, u"Status", c.status);
        if (c.hasName) setText(phoneKey, u"Current Operator Name", c.name, c.terminated);
        readOperatorName();
        EXPECT_EQ(shown(operatorText), c.text);
        EXPECT_EQ(operatorX, c.x);
        if (c.text[0] != 0) {
            EXPECT_GT(operatorImage.width, 0);
            EXPECT_GT(operatorImage.height, 0);
        }
    }
}

TEST_F(PhoneSources, MissingPhoneKeyShowsNoService) {
    // Takes the whole key away, so Status is missing as well as the name.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, phoneKey); // a new device has it
    readOperatorName();
    EXPECT_EQ(shown(operatorText), u"No Service");
    EXPECT_EQ(operatorX, 1);
}

TEST_F(PhoneSources, OverlongOperatorNameShowsNoService) {
    // 200 characters take 402 bytes with the terminator.
    setText(phoneKey, u"Current Operator Name", std::u16string(200, u'x'));
    readOperatorName();
    EXPECT_EQ(shown(operatorText), u"No Service") << "a name of more than 260 bytes";
}

// Only the low byte of each parameter counts: 0x150 gives level 0x50 = 80, and 0x101 gives state
// 1. State 1 at level 100 becomes 2. A sent 1 selects green and pulse 32; otherwise levels up to
// 20 are red and higher ones light grey, with pulse 28.
TEST_F(PhoneSources, BatteryMessagesSetLevelColourAndPulse) {
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        int level;
        int state;
        uint16_t colour;
        int pulse;
    } cases[] = {
        {15, 0, 15, 0, rgb565(230, 0, 0), 28},     {20, 0, 20, 0, rgb565(230, 0, 0), 28},
        {21, 0, 21, 0, rgb565(230, 230, 230), 28}, {100, 1, 100, 2, rgb565(0, 230, 20), 32},
        {99, 1, 99, 1, rgb565(0, 230, 20), 32},    {0x150, 0x101, 80, 1, rgb565(0, 230, 20), 32},
        {50, 2, 50, 2, rgb565(230, 230, 230), 28}, // 2 from the sender: not charging here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        redrawNeeded = false;
        EXPECT_EQ(windowProc(nullptr, batteryMessage, c.wParam, c.lParam), 0);
        EXPECT_TRUE(redrawNeeded);
        EXPECT_EQ(batteryLevel, c.level);
        EXPECT_EQ(chargeState, c.state);
        EXPECT_EQ(batteryBrush.colour, c.colour);
        EXPECT_EQ(chargePulse, c.pulse);
    }
}

// Slots hold icon codes, 0 for none. Ring modes 0, 1 and 7 give 2, 3 and 1; Bluetooth bit 0x1
// gives 4, Wifi bit 0x2 gives 5, and a connection count of 3 gives 7. The headset's 6 comes from
// Bluetooth bit 0x4, or from profile bit 0x20 when the stack's key exists.
TEST_F(PhoneSources, ConnectionIconsFromTheStateValues) {
    struct Case {
        DWORD mode, bluetooth, wifi, connections;
        bool widcomm;
        DWORD profiles;
        uint8_t slots[5];
    } cases[] = {
        {0, 0, 0, 0, false, 0, {2, 0, 0, 0, 0}},       {1, 0x1, 0x2, 3, false, 0, {3, 4, 5, 0, 7}},
        {7, 0x4, 0x1, 0, false, 0, {1, 0, 0, 6, 0}}, // headset bit without the stack's key
        {0, 0x5, 0x0, 0, true, 0, {2, 4, 0, 0, 0}},  // the stack's key wins over the bit
        {0, 0x0, 0x2, 0, true, 0x20, {2, 0, 5, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        setDword(HKEY_CURRENT_USER, ringKey, u"Mode", c.mode);
        setDword(HKEY_LOCAL_MACHINE, hardwareKey, u"Bluetooth", c.bluetooth);
        setDword(HKEY_LOCAL_MACHINE, hardwareKey, u"Wifi", c.wifi);
        setDword(HKEY_LOCAL_MACHINE, connectionsKey, u"Count", c.connections);
        // The key's presence alone, even with a zero mask, overrules the hardware bit, so each row
        // starts without it.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, widcommKey);
        if (c.widcomm) setDword(HKEY_LOCAL_MACHINE, widcommKey, u"ActiveProfileMask", c.profiles);
        readConnectionIcons();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(statusIconSlots[i], c.slots[i]) << "slot " << i;
    }
}

TEST_F(PhoneSources, MissingValuesLeaveTheIconsOffAndRingModeMessageRereads) {
    // 9 is not an expected code, so a slot the reader failed to write would show.
    std::memset(statusIconSlots, 9, sizeof statusIconSlots);
    readConnectionIcons();
    const uint8_t off[5] = {2, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(statusIconSlots[i], off[i]) << "slot " << i;

    setDword(HKEY_CURRENT_USER, ringKey, u"Mode", 1);
    redrawNeeded = false;
    // Both parameters are 0, so code 3 can only come from the value just written.
    windowProc(nullptr, ringModeMessage, 0, 0);
    EXPECT_EQ(statusIconSlots[0], 3);
    EXPECT_TRUE(redrawNeeded);
}

// The clock renders only when its text changes: two ticks within one minute render once.
TEST_F(PhoneSources, ClockRendersOnlyWhenTheTextChanges) {
    const char* oldZone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string kept = oldZone != nullptr ? oldZone : "";
    setenv("TZ", "UTC", 1);
    tzset();

    setFixedWallClock(1766404810); // 2025-12-22 12:00:10 UTC
    redrawNeeded = false;
    updateClockText();
    EXPECT_EQ(shown(clockText), u"12:00");
    EXPECT_TRUE(redrawNeeded) << "the first text always renders";
    EXPECT_GT(clockImage.width, 0);

    redrawNeeded = false;
    clockImage.width = 0; // a marker: a new rendering would size it again
    windowProc(nullptr, WM_TIMER, clockTimerId, 0);
    EXPECT_EQ(shown(clockText), u"12:00");
    EXPECT_FALSE(redrawNeeded);
    EXPECT_EQ(clockImage.width, 0) << "nothing rendered";

    setFixedWallClock(1766404870); // a minute later
    updateClockText();
    EXPECT_EQ(shown(clockText), u"12:01");
    EXPECT_TRUE(redrawNeeded);
    EXPECT_GT(clockImage.width, 0);

    // The quotes make the h literal text, so 22:30 reads 22h30.
    wideCopy(timeFormat, 10, u"HH'h'mm");
    setFixedWallClock(1766442600); // 22:30:00
    updateClockText();
    EXPECT_EQ(shown(clockText), u"22h30");

    // An unset TZ is not the same as an empty one, so it is removed again rather than set to "".
    if (oldZone != nullptr)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
