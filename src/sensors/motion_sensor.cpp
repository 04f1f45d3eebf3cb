/*
 * Follows the phone's orientation and turns the shown picture to match. Starting signals a named
 * event of the sensor service and subscribes a window to changes of one registry value. The
 * reports handed to onMotionSensorEvent are compared with lastOrientation, and a change between
 * the two orientation pairs calls a turn from screens/transitions. Stopping ends the subscription
 * first and then signals the service.
 */
#include "sensors/motion_sensor.h"

#include "app/gestures.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/handle_table.h"
#include "platform/registry.h"
#include "screens/transitions.h"

bool motionSensorPresent = false;
HREGNOTIFY sensorNotification = nullptr;
uint8_t lastOrientation = noOrientation;

namespace {

const char16_t* const sensorKey = u"Software\\HTC\\HTCSensor\\GSensor";
const char16_t* const sensorValue = u"EventChanged";

enum Turn : int8_t { NoTurn, Clockwise, Anticlockwise };

// The turn from the reference orientation (row) to the reported one (column): moving between
// the pairs {0, 1} and {2, 3} turns by a quarter, moving within a pair does nothing.
constexpr Turn turnTable[4][4] = {
    {NoTurn, NoTurn, Clockwise, Anticlockwise},
    {NoTurn, NoTurn, Anticlockwise, Clockwise},
    {Anticlockwise, Clockwise, NoTurn, NoTurn},
    {Clockwise, Anticlockwise, NoTurn, NoTurn},
};

// Signals the service's event of that name when the service has made it.
bool signalServiceEvent(const char16_t* name) {
    // CreateEventW opens an event that already exists, so ERROR_ALREADY_EXISTS shows that the
    // service made it. Otherwise the handle just created is closed again and nothing is signalled.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
    if (event == nullptr) return false;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return false;
    }
    EventModify(event, EVENT_SET);
    CloseHandle(event);
    return true;
}

} // namespace

bool isMotionSensorPresent() {
    DWORD value = 0;
    return RegistryGetDWORD(HKEY_LOCAL_MACHINE, sensorKey, sensorValue, &value) == S_OK;
}

bool startMotionSensor(HWND window) {
    if (!signalServiceEvent(u"HTC_GSENSOR_SERVICESTART")) return false;
    sensorNotification = nullptr;
    RegistryNotifyWindow(HKEY_LOCAL_MACHINE, sensorKey, sensorValue, window, motionSensorMessage, 0,
                         nullptr, &sensorNotification);
    return true;
}

bool stopMotionSensor() {
    // The handle is nulled once closed, so a second stop or a reset does not close it twice.
    if (sensorNotification != nullptr) RegistryCloseNotification(sensorNotification);
    sensorNotification = nullptr;
    return signalServiceEvent(u"HTC_GSENSOR_SERVICESTOP");
}

void onMotionSensorEvent(WPARAM value) {
    if (debugOn)
        logMessage(u"GSensor %0x %d", static_cast<unsigned>(value), static_cast<int>(uiState));
    // Reports are dropped while the menu is open, even a 0, so the next one is compared with the
    // orientation from before.
    if (menuOpen) return;
    if (value == 0) {
        lastOrientation = noOrientation;
        return;
    }
    const auto reported = static_cast<uint8_t>(value & 0xF);
    // With no reference yet, the first report becomes the reference and turns nothing.
    if (lastOrientation == noOrientation) {
        lastOrientation = reported;
        return;
    }
    // The flick turns then act as plain turns.
    pressX = 0;
    // The table has four rows and columns, so larger codes must not index it. From 0 to 2 it gives
    // Clockwise, from 2 back to 0 Anticlockwise.
    if (lastOrientation <= 3 && reported <= 3 && (uiState == Viewer || uiState == Zoom)) {
        Turn turn = turnTable[lastOrientation][reported];
        if (turn == Clockwise) {
            if (uiState == Viewer)
                turnOnUpFlick();
            else
                turnZoomClockwise();
        } else if (turn == Anticlockwise) {
            if (uiState == Viewer)
                turnOnDownFlick();
            else
                turnZoomAnticlockwise();
        }
    }
    // A code of 4 or more keeps the old reference: after 0, 5, 2 the picture turns once, from 0 to
    // 2.
    if (reported < 4) lastOrientation = reported;
}

void resetMotionSensor() {
    motionSensorPresent = false;
    if (sensorNotification != nullptr) RegistryCloseNotification(sensorNotification);
    sensorNotification = nullptr;
    lastOrientation = noOrientation;
}
