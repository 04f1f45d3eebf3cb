// Picture files in and out beside the Image operations: the fit of a picture into a box,
// and the re-encoding of a picture file through the imaging service.
#pragma once

#include "platform/imaging/imaging.h"

// Scales (width, height) to fit the box keeping the aspect (it may enlarge).
void fitIntoBox(int boxWidth, int boxHeight, int& width, int& height);

// Decodes srcPath and encodes it into dstPath with the installed encoder whose MIME type is
// exactly mimeType. dstPath null: only checks that the imaging service can be had.
bool convertPictureFile(const char16_t* srcPath, const char16_t* dstPath, const char16_t* mimeType);
// The whole file in a movable memory block behind a stream (freed with the stream); errors
// as 0x80000000 + the system error code.
HRESULT loadFileToStream(const char16_t* path, IStream*& stream);
// The class of the first installed encoder (or decoder) whose MIME type is mimeType.
bool findCodecByMimeType(IImagingFactory* factory, CLSID& clsid, const char16_t* mimeType,
                         bool encoders);
