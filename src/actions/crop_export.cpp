#include "actions/crop_export.h"

#include <algorithm>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/error.h"
#include "platform/wide_string.h"
#include "platform/window/message_box.h"
#include "raster/picture_codec.h"
#include "screens/viewer.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

bool isGifByLastCharacter(const char16_t* path) {
    size_t n = wideLength(path);
    return n != 0 && path[n - 1] == u'f';
}

namespace {

// The visible part of zoomImage drawn at (panX, panY) inside a box at the screen's top-left.
// A picture narrower or lower than the box lies at a positive pan: the crop then starts at
// the picture's own edge and is only as large as the picture.
bool copyVisibleZoom(int boxWidth, int boxHeight) {
    const int srcX = std::max(0, -panX);
    const int srcY = std::max(0, -panY);
    const int width = std::min(boxWidth, zoomImage.width - srcX);
    const int height = std::min(boxHeight, zoomImage.height - srcY);
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return workImage.copyFrom(zoomImage, width, height, srcX, srcY, 0);
}

} // namespace

bool cropShownPicture(bool setDefaultZoom) {
    if (debugOn) {
        logMessage(u"%s zw=%d zh=%d px=%d py=%d", shownPicturePath(), zoomWidth, zoomHeight, panX,
                   panY);
    }
    return cropShownPictureQuietly(setDefaultZoom);
}

bool cropShownPictureQuietly(bool setDefaultZoom) {
    const Image& slot = viewerSlots[currentSlot];
    int boxWidth = 0;
    int boxHeight = 0;
    // Only the zoom is zoomed: in the plain viewer the zoom size still holds what an earlier
    // export stored, of whichever picture was shown then.
    const bool zoomed = uiState == Zoom && (zoomWidth != 0 || zoomHeight != 0);
    if (zoomed) {
        boxWidth = frameWidth;
        boxHeight = frameHeight;
    } else if (setDefaultZoom) {
        zoomWidth = slot.width;
        zoomHeight = slot.height;
        boxWidth = slot.width;
        boxHeight = slot.height;
    }
    if (boxWidth <= 0 || boxHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool done;
    if (zoomed && zoomWidth == maxZoomWidth && zoomImage.pixels != nullptr && zoomImage.width > 0) {
        done = copyVisibleZoom(boxWidth, boxHeight);
    } else {
        done = workImage.renderSource(frameBuffer, slot, zoomWidth, zoomHeight, panX, panY,
                                      boxWidth, boxHeight, pictureAngle);
    }
    if (!done) return false;
    if (pictureAngle != 0) workImage.rotateQuarter(pictureAngle);
    return true;
}

void showSystemErrorMessage(const char16_t* format, DWORD errorCode) {
    char16_t reason[512];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       errorCode, 0, reason, 512, nullptr) == 0) {
        reason[0] = 0;
    }
    char16_t text[640];
    if (formatWide(text, 640, format, reason) < 0) wideCopy(text, 640, format);
    MessageBoxW(nullptr, text, u"Message", MB_TOPMOST | MB_ICONINFORMATION);
}

void reportCropFailure(DWORD errorCode) {
    if (debugOn) logMessage(u"crop failed");
    showSystemErrorMessage(u"Image Crop Failed - %s", errorCode);
}

bool programFolderFile(char16_t* path, const char16_t* name) {
    return formatWide(path, MAX_PATH, u"%s\\%s", programFolder, name) >= 0;
}

bool saveWithJpegPreference(const char16_t* bmpName, const char16_t* jpegName, char16_t* usedPath) {
    workImage.saveBmp(bmpName);
    if (convertPictureFile(bmpName, jpegName, u"image/jpeg")) {
        wideCopy(usedPath, MAX_PATH, jpegName);
        return true;
    }
    wideCopy(usedPath, MAX_PATH, bmpName);
    return false;
}
