// The Today screen's wallpaper and the lock-screen program's wallpapers.
#pragma once

void setTodayWallpaper();
// fileName "zyvp.bmp" / "zyvl.bmp", valueName "Wallpaper" / "WallpaperL".
void setZaveWallpaper(const char16_t* fileName, const char16_t* valueName);
void exportZaveWallpaper(const char16_t* fileName, const char16_t* valueName);
// The grid folder with a trailing backslash; false when the key cannot be opened or created.
bool setZaveWallpaperFolder(const char16_t* valueName);
// One REG_SZ under "Software\Dizez\Zave"; false when the key cannot be opened or created.
bool writeZaveString(const char16_t* valueName, const char16_t* text);
