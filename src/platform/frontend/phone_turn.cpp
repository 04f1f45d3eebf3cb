/*
 * Converts the orientation codes 0, 1, 2 and 4 to quarter turns 0 to 3 and back, so that turns can
 * be added to or subtracted from the current or the profile's initial orientation.
 */
#include "platform/frontend/phone_turn.h"

#include "platform/device_profile.h"
#include "platform/system_info.h"
#include "platform/window/message.h"

namespace {

int quarterOf(int orientation) {
    return orientation == 1 ? 1 : orientation == 2 ? 2 : orientation == 4 ? 3 : 0;
}

int orientationOfQuarter(int quarter) {
    static const int codes[4] = {0, 1, 2, 4};
    // The second modulo keeps negative turns in range: -1 quarter becomes 3, which is code 4.
    return codes[((quarter % 4) + 4) % 4];
}

} // namespace

int holdOrientation() {
    return orientationOfQuarter(quarterOf(displayOrientation()) -
                                quarterOf(currentDeviceProfile().initialOrientation));
}

int orientationTurnedBy(int quarters) {
    return orientationOfQuarter(quarterOf(displayOrientation()) + quarters);
}

int orientationHeldAt(int degrees) {
    return orientationOfQuarter(quarterOf(currentDeviceProfile().initialOrientation) +
                                degrees / 90);
}

void turnPhoneTo(int orientation) {
    if (orientation == displayOrientation()) return;
    if (!setDisplayOrientation(orientation)) return;
    PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0x3002, 0);
}
