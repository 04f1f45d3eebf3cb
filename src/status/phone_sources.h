// Where the status bar's values come from: the phone's state values in the registry, read at
// start-up and on their change notifications, the battery message, and the clock.
#pragma once

#include <cstdint>

// The operator name, or the flight-mode or no-service text, rendered into operatorImage.
void readOperatorName();
// The battery's level and charging flag as the lock-screen program sends them.
void setBatteryState(uint8_t percent, uint8_t charging);
// Formats the current time; renders clockImage and asks for a redraw only when the text
// differs from the last one.
void updateClockText();
// Icon slot 0 from the ring mode.
void readRingMode();
// All five icon slots: ring mode, Bluetooth, Wi-Fi, headset or profile, data connection.
void readConnectionIcons();
