#include "config/language.h"

Image questionImage;
Image okImage;
Image portraitImage;
Image landscapeImage;
Image cancelImage;
Image quitImage;
Image noPictureImage;
Image ellipsisImage;
