// How the phone is held: the display orientation relative to the panel's own, which is how the
// front ends and screenshots show the panel, and turning the phone by quarters.
#pragma once

// The orientation code (0, 1, 2, 4) by which the panel is shown to the user.
int holdOrientation();
// The display orientation after turning the phone by quarters (positive: clockwise) from the
// way it is held now.
int orientationTurnedBy(int quarters);
// The display orientation of the phone held at angle degrees (0, 90, 180, 270) from upright.
int orientationHeldAt(int degrees);
// Sets the display orientation and tells every window, as the system does when the display
// turns (WM_SETTINGCHANGE with 0x3002). Nothing when the orientation does not change.
void turnPhoneTo(int orientation);
