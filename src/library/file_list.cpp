#include "library/file_list.h"

Image gridImage;
Image workImage;
int pictureCount = 0;
int folderCount = 0;
