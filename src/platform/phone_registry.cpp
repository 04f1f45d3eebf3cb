/*
 * Fills the device registry with first values from fixed tables and stands in for the motion
 * sensor's service with two named events. Seeding walks the table key by key; the sensor's key and
 * service follow only when the device profile has a motion sensor. The two event handles are
 * shared by the start, stop and query calls, each of which holds serviceLock. Sensor reports are
 * written on their own path, which does not need the service or the seeding to have run.
 */
#include "platform/phone_registry.h"

#include <mutex>

#include "platform/device_profile.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/handle_table.h"
#include "platform/registry.h"
#include "platform/wide_string.h"

namespace {

const char16_t* const sensorKey = u"Software\\HTC\\HTCSensor\\GSensor";

struct SeedValue {
    const char16_t* name;
    // Used only when text is null.
    DWORD number;
    const char16_t* text; // a string value when not null
};

// values has room for two, so valueCount may not exceed 2; a key with more values needs a larger
// array.
struct SeedKey {
    HKEY root;
    const char16_t* key;
    SeedValue values[2];
    int valueCount;
};

// A phone just switched on: an operator, no flight mode, radios off, no data connection, the
// ringer on. The signal strength is left to the radio (the lock-screen program reports it).
const SeedKey seeds[] = {
    {HKEY_LOCAL_MACHINE,
     u"System\\State\\Phone",
     {{u"Status", 0, nullptr}, {u"Current Operator Name", 0, u"ZAZ Mobile"}},
     2},
    {HKEY_LOCAL_MACHINE,
     u"System\\State\\Hardware",
     {{u"Bluetooth", 0, nullptr}, {u"Wifi", 0, nullptr}},
     2},
    {HKEY_LOCAL_MACHINE, u"System\\State\\Connections", {{u"Count", 0, nullptr}}, 1},
    {HKEY_LOCAL_MACHINE,
     u"SOFTWARE\\WIDCOMM\\BTConfig\\Platform\\PowerMode",
     {{u"ActiveProfileMask", 0, nullptr}},
     1},
    {HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\ShellOverrides", {{u"Mode", 0, nullptr}}, 1},
};

// Kept out of the table above because it applies only to profiles with a motion sensor.
const SeedKey sensorSeed = {HKEY_LOCAL_MACHINE, sensorKey, {{u"EventChanged", 0, nullptr}}, 1};

// Only a key the device did not have yet gets its first values: a value taken away later
// (an operator name gone: no service) stays away.
bool seedKey(const SeedKey& seed) {
    HKEY key = 0;
    DWORD disposition = 0;
    if (RegCreateKeyExW(seed.root, seed.key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    bool done = true;
    // For a key that was already there the loop does not run, and the result is still true.
    for (int i = 0; disposition == REG_CREATED_NEW_KEY && i < seed.valueCount; ++i) {
        const SeedValue& value = seed.values[i];
        LONG result;
        if (value.text != nullptr) {
            // The registry counts bytes and includes the closing zero: "ZAZ Mobile" is (10 + 1) *
            // 2 = 22.
            auto size = static_cast<DWORD>((wideLength(value.text) + 1) * sizeof(char16_t));
            result = RegSetValueExW(key, value.name, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(value.text), size);
        } else {
            result = RegSetValueExW(key, value.name, 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD));
        }
        // Remembers a failure but goes on to the remaining values.
        done = result == ERROR_SUCCESS && done;
    }
    RegCloseKey(key);
    return done;
}

std::mutex serviceLock;
HANDLE serviceStart = nullptr;
HANDLE serviceStop = nullptr;

} // namespace

bool seedPhoneRegistry() {
    bool done = true;
    // seedKey stands before && so that it still runs after an earlier key has failed.
    for (const SeedKey& seed : seeds) done = seedKey(seed) && done;
    if (currentDeviceProfile().hasMotionSensor) {
        done = seedKey(sensorSeed) && done;
        done = startSensorService() && done;
    }
    return done;
}

bool startSensorService() {
    std::lock_guard<std::mutex> hold(serviceLock);
    // Only a missing event is created, so a repeated call opens no second handle, and a call after
    // a partial failure tries just the one that is absent.
    if (serviceStart == nullptr)
        serviceStart = CreateEventW(nullptr, TRUE, FALSE, u"HTC_GSENSOR_SERVICESTART");
    if (serviceStop == nullptr)
        serviceStop = CreateEventW(nullptr, TRUE, FALSE, u"HTC_GSENSOR_SERVICESTOP");
    return serviceStart != nullptr && serviceStop != nullptr;
}

void stopSensorService() {
    std::lock_guard<std::mutex> hold(serviceLock);
    // Goes through the addresses so that the variables themselves become null; a closed handle
    // left in them would make the next start create nothing.
    for (HANDLE* event : {&serviceStart, &serviceStop}) {
        if (*event != nullptr) CloseHandle(*event);
        *event = nullptr;
    }
}

bool sensorServiceRunning() {
    std::lock_guard<std::mutex> hold(serviceLock);
    return serviceStart != nullptr;
}

bool writeSensorValue(DWORD value) {
    HKEY key = 0;
    DWORD disposition = 0;
    // Creates the key if it is absent, so a report can be written before any seeding.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sensorKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    bool done =
        RegSetValueExW(key, u"EventChanged", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return done;
}

// Codes 1 and 2 change places in the low bits (0x12 and 0x11), and code 4 becomes 3, giving 0x13.
// An unknown code reports the same as 0.
DWORD sensorValueForOrientation(int orientation) {
    switch (orientation) {
    case 1:
        return 0x12;
    case 2:
        return 0x11;
    case 4:
        return 0x13;
    default:
        return 0x10;
    }
}
