// The pictures of the grid folder and the subfolders of the browsed folder, and the tall
// picture the list screens are drawn from.
#pragma once

#include "raster/image.h"

extern Image gridImage; // the whole grid or the whole folder list, frameWidth wide
extern Image workImage; // scratch picture for rendered texts
extern int pictureCount;
extern int folderCount;
