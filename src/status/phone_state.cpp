/*
 * Defines the storage behind the status bar; one reset gives each value its start-up state again,
 * so that a fresh start within the same process shows nothing left from the last one.
 */
#include "status/phone_state.h"

#include <cstring>

char16_t operatorText[MAX_PATH];
Image operatorImage;
int operatorX = 1;

uint8_t signalBars = 0;
uint8_t batteryLevel = 0;
uint8_t chargeState = 0;
uint8_t chargePulse = 0;
Brush batteryBrush;

char16_t clockText[clockTextRoom];
Image clockImage;

uint8_t statusIconSlots[statusIconSlotCount];

void resetPhoneState() {
    operatorText[0] = 0;
    operatorImage.clear(true);
    operatorX = 1;
    signalBars = 0;
    batteryLevel = 0;
    chargeState = 0;
    chargePulse = 0;
    batteryBrush.setColour(0);
    clockText[0] = 0;
    clockImage.clear(true);
    std::memset(statusIconSlots, 0, sizeof statusIconSlots);
}
