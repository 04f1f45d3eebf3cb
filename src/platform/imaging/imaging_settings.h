// The imaging service's platform settings, in the device registry under HKEY_LOCAL_MACHINE.
#pragma once

// The key and the value that switch EXIF orientation: a REG_DWORD, 0 = pictures are shown as
// they are stored, anything else = turned upright as their EXIF orientation says.
extern const char16_t* const imagingSettingsKey;   // "System\Imaging"
extern const char16_t* const exifOrientationValue; // "ExifOrientation"

// True (the default) unless the value is a REG_DWORD of 0; also true when the registry cannot
// be read. Read from the registry at each call: each imaging factory asks once, when it is made.
bool exifOrientationSetting();
