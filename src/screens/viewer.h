// The viewer: three slots holding the shown picture and its two neighbours, the direct
// opening of a named picture, and the zoom with its steps and pan limits.
#pragma once

#include <cstdint>

#include "raster/image.h"

// Which of viewerSlots holds the shown picture, its predecessor and its successor (always a
// permutation of 0, 1, 2).
extern uint8_t currentSlot, previousSlot, nextSlot;
extern int shownIndex; // 0-based index of the shown picture in the FileList

extern Image zoomSource; // the shown picture decoded at maxZoomLevel times its slot size
extern Image zoomImage;  // what Zoom draws: zoomSource scaled to the zoom size
extern int baseWidth, baseHeight;
extern int maxZoomWidth, maxZoomHeight;
extern int zoomWidth, zoomHeight; // both 0 outside Zoom
extern int panX, panY;            // where zoomImage's top-left is drawn (frame pixels)
extern int minPanX, minPanY;
extern int zoomIndicatorLengthX;

// Decodes a picture for a viewer slot: fitted into the picture box, source kept, turned by
// the picture angle. An undecodable picture leaves the slot empty (false).
bool decodeViewerPicture(Image& slot, const char16_t* path);
// The shown picture's path as the text under the picture.
void renderPictureName(const char16_t* path);
// The shown picture's path, or an empty text when no entry is shown.
const char16_t* shownPicturePath();

// Opens pictureToOpen (the first entry whose path begins with it, ignoring case; the first
// picture when none does) in Viewer, with its neighbours decoded.
void openPictureInViewer();
// Key 38 starts zoomed slightly in, any other key slightly out. Stays in Viewer on failure.
void startZoom(int key);
// Key 38 one step in, 40 one step out; a frame is rendered after the step.
void zoomStep(int key);
// Back from Zoom to Viewer.
void leaveZoom();

// One pan offset held to its limit: the centred position of a picture narrower than the
// frame, otherwise [limit, 0].
int clampPan(int pan, int limit);
// The pan limits and indicator lengths for zoomImage's current size.
void computePanLimits();
void computeZoomIndicators();

// Leaves the viewer for the grid with a slide.
void returnToGrid();

// Every value back to its state at program start (for tests).
void resetViewer();
