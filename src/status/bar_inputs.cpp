/*
 * Holds the state the bars draw from; the flags have static storage and so start false, which is
 * the state resetBarInputs brings back along with cleared images.
 */
#include "status/bar_inputs.h"

bool leftButtonPressed;
bool middleButtonPressed;
bool rightButtonPressed;
bool okPressed;
bool cancelPressed;
bool menuEntryPressed[menuEntryLimit];
bool menuCancelPressed;

bool contactEntryAllowed;
Image dialogTextImage;
Image pictureNameImage;

void resetBarInputs() {
    leftButtonPressed = middleButtonPressed = rightButtonPressed = false;
    okPressed = cancelPressed = menuCancelPressed = false;
    for (bool& pressed : menuEntryPressed) pressed = false;
    contactEntryAllowed = false;
    dialogTextImage.clear(true);
    pictureNameImage.clear(true);
}
