// The phone and system values the status bar shows: operator, signal, battery, clock and the
// five status icons, with the pictures rendered from their texts.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "raster/image.h"

extern char16_t operatorText[MAX_PATH]; // the operator, or the flight-mode / no-service text
extern Image operatorImage;
extern int operatorX; // 21 when an operator name is shown (signal bars left of it), else 1

extern uint8_t signalBars;   // the raw signal strength / 17
extern uint8_t batteryLevel; // percent; 0 until the first battery message
extern uint8_t chargeState;  // 1 charging, 2 charging and full, else not charging
extern uint8_t chargePulse;  // opacity counter of the battery fill
extern Brush batteryBrush;

constexpr int clockTextRoom = 20;
extern char16_t clockText[clockTextRoom];
extern Image clockImage;

// Icon codes of the status icons, drawn right to left: ring mode, Bluetooth, Wi-Fi, headset
// or profile, data connection; 0 is an empty slot.
constexpr int statusIconSlotCount = 5;
extern uint8_t statusIconSlots[statusIconSlotCount];

// Every value back to its state at program start (for a fresh start in tests).
void resetPhoneState();
