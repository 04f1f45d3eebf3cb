// The interface texts: built-in English, replaceable by "lang.ini" next to the program, and
// the ready-rendered text pictures of the bar buttons and fixed messages.
#pragma once

#include "raster/image.h"

extern Image questionImage;
extern Image okImage;
extern Image portraitImage;
extern Image landscapeImage;
extern Image cancelImage;
extern Image quitImage;
extern Image noPictureImage;
extern Image ellipsisImage;
