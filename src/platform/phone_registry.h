// The phone's own state values in the device registry, as its radio, Bluetooth stack and
// shell publish them, and the motion sensor's service on phones that have one.
#pragma once

#include "platform/types.h"

// Gives every phone state value that is missing a plausible first value (values already
// there, e.g. set by tools/zave, are kept) and, on a profile with a motion sensor, makes the
// sensor's value and starts its service. False when the registry cannot be written.
bool seedPhoneRegistry();

// The sensor service: while it runs, its two named events "HTC_GSENSOR_SERVICESTART" and
// "HTC_GSENSOR_SERVICESTOP" exist in this process. Both calls may be repeated.
bool startSensorService();
void stopSensorService();
bool sensorServiceRunning();

// Writes the sensor's "EventChanged" value, as the phone does when it is turned; the
// program's change notification then reports it.
bool writeSensorValue(DWORD value);

// The sensor's report for the phone held at a display orientation code (0, 1, 2, 4): the
// upright pair 0 (upright) and 1 (upside down), the sideways pair 2 (a quarter clockwise) and
// 3 (a quarter anticlockwise), with bit 0x10 set so that no report is 0.
DWORD sensorValueForOrientation(int orientation);
