// Pictures of other screens that loadSkin makes with their first contents: the viewer's three
// slots (frame-size black with an alpha plane).
#pragma once

#include "raster/image.h"

constexpr int viewerSlotCount = 3;
extern Image viewerSlots[viewerSlotCount];
