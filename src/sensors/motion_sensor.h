// The phone's motion sensor: found by its registry value, started and stopped through its
// service's named events, and followed through the change notification of that value
// (message 32828), which turns the shown picture when the phone is turned by a quarter.
#pragma once

#include <cstdint>

#include "platform/registry_notify.h"
#include "platform/types.h"

constexpr uint8_t noOrientation = 255;

extern bool motionSensorPresent;
extern HREGNOTIFY sensorNotification;
extern uint8_t lastOrientation; // the last reported orientation code 0..3, or noOrientation

bool isMotionSensorPresent();
// Tells the sensor service to start and asks for the value's change notification. False
// when the service is not running.
bool startMotionSensor(HWND window);
// Ends the notification and tells the service to stop; false when the service is not there.
bool stopMotionSensor();
// A report of the sensor (the wParam of message 32828).
void onMotionSensorEvent(WPARAM value);

// Every value back to its state at program start (for tests).
void resetMotionSensor();
