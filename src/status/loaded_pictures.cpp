/*
 * Owns the storage of the viewer's slots, shared across screens.
 */
#include "status/loaded_pictures.h"

Image viewerSlots[viewerSlotCount];
