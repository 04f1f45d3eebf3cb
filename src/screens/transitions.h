// The blocking animations: two pictures sliding past each other, paging to the neighbouring
// picture, the shake at either end of the folder, and the quarter turns of the shown picture.
#pragma once

#include <cstdint>

struct Image;

extern bool pictureAngleChanged; // a turn happened since the last page turn

// Moves first and second across the frame, direction 1 to the left (second ends centred),
// direction 2 to the right (first ends centred). A coordinate of 0 takes its default.
void slidePictures(Image& first, Image& second, int firstX, int firstY, int secondX, int secondY,
                   int direction, bool moveHighlight, uint8_t frameDelay, bool fast);
void showPreviousPicture(bool fast);
void showNextPicture(bool fast);
// The shake when there is nothing to page to: to the right first for direction 1.
void bounceAtEnd(uint8_t slot, int direction);
// A vertical flick turns the shown picture the way the finger circles.
void turnOnDownFlick();
void turnOnUpFlick();
void turnSlotClockwise(uint8_t slot);
void turnSlotAnticlockwise(uint8_t slot);
void turnZoomClockwise();
void turnZoomAnticlockwise();
// Decodes path into the slot again, turned by angle; reloadSlot shows a frame before and
// after.
void reloadSlot(uint8_t slot, uint8_t angle, const char16_t* path);
void reloadSlotQuietly(uint8_t slot, uint8_t angle, const char16_t* path);

// The next picture angle one quarter turn clockwise (0, 1, 2, 4) or anticlockwise.
uint8_t angleClockwise(uint8_t angle);
uint8_t angleAnticlockwise(uint8_t angle);
