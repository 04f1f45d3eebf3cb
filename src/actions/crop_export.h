// The shared first step of the picture actions: a new picture of exactly what the user sees
// of the shown picture (the part on screen, at the size shown, turned as shown), the report
// of its failure, and the export files the actions write it to.
#pragma once

#include "platform/types.h"

// True when the path's last character marks a GIF picture: a lowercase "f" only, so "X.GIF"
// is cropped like any other picture.
bool isGifByLastCharacter(const char16_t* path);

// Crops the shown picture into workImage, turned as the screen shows it. In Zoom: the visible
// screen-sized window of zoomImage, or the part of the picture inside it when the picture is
// smaller than the screen. Otherwise (setDefaultZoom, or a zoom size kept from an earlier
// crop): the current slot at its fitted size, which zoomWidth and zoomHeight keep afterwards.
bool cropShownPicture(bool setDefaultZoom);
// The same without the debug line of the shown path and zoom values (the Today wallpaper
// logs none).
bool cropShownPictureQuietly(bool setDefaultZoom);
// "Image Crop Failed - %s" with the system's text for errorCode.
void reportCropFailure(DWORD errorCode);
// Shows format (one %s) with the system's text for errorCode in the actions' message box.
void showSystemErrorMessage(const char16_t* format, DWORD errorCode);

// The export file name in programFolder ("%s\name"); false when it does not fit.
bool programFolderFile(char16_t* path, const char16_t* name);
// Writes workImage as a BMP to bmpName and converts it to JPEG in jpegName; usedPath gets the
// JPEG when the conversion worked, else the BMP. True when the JPEG is used.
bool saveWithJpegPreference(const char16_t* bmpName, const char16_t* jpegName, char16_t* usedPath);
