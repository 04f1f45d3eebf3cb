/*
 * Sets wallpapers by writing a picture path or a folder to the registry. The Today wallpaper and
 * the Zave export crop the shown picture into workImage, save it and store the saved file's path,
 * while the viewer state stores the picture's own path. Where a message follows, the values are
 * flushed and the key is closed first, so that a receiver reading the key finds the new values.
 */
#include "actions/wallpaper.h"

#include "actions/crop_export.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "library/file_list.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "screens/viewer.h"
#include "status/lock_screen.h"
#include "status/skin.h"

namespace {

constexpr UINT wallpaperPictureChanged = 32809; // to "Divedi"
constexpr UINT wallpaperReload = 32810;         // to "Zave"

void setString(HKEY key, const char16_t* valueName, const char16_t* text) {
    // REG_SZ sizes count bytes and include the terminator: three characters give 2 * (3 + 1) = 8.
    const DWORD bytes = static_cast<DWORD>(2 * (wideLength(text) + 1));
    RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

void setDword(HKEY key, const char16_t* valueName, DWORD value) {
    RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
}

// Creates the key when it is missing, so a first write works too. On true the caller owns key and
// must close it.
bool openZaveKey(HKEY& key) {
    char16_t noClass[1] = {0};
    DWORD disposition = 0;
    return RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\Zave", 0, noClass,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                           &disposition) == ERROR_SUCCESS;
}

void tellZaveOfPicture() {
    postToDivedi(wallpaperPictureChanged, 0);
    postToZave(wallpaperReload, 0);
}

void restoreArrow() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

} // namespace

void setTodayWallpaper() {
    if (isGifByLastCharacter(shownPicturePath())) return;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (!cropShownPictureQuietly(true)) {
        // GetLastError is read before restoreArrow, whose calls could replace the error code.
        reportCropFailure(GetLastError());
        restoreArrow();
        return;
    }
    char16_t path[MAX_PATH];
    formatWide(path, MAX_PATH, u"\\windows\\stwater_%d_%d.jpg", frameWidth, frameHeight);
    workImage.saveBmp(path);
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Today", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        setString(key, u"Wall", path);
        setDword(key, u"UseStartImage", 1);
        setDword(key, u"DPI", pixelDoubling ? 192 : 96);
        RegFlushKey(key);
        RegCloseKey(key);
        SendMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
    }
    restoreArrow();
}

void setZaveWallpaper(const char16_t* fileName, const char16_t* valueName) {
    if (uiState == Viewer) {
        // Nothing is cropped here and fileName goes unused: the registry gets the path of the
        // picture itself.
        char16_t path[MAX_PATH];
        wideCopy(path, MAX_PATH, shownPicturePath());
        if (writeZaveString(valueName, path)) tellZaveOfPicture();
        return;
    }
    exportZaveWallpaper(fileName, valueName);
}

void exportZaveWallpaper(const char16_t* fileName, const char16_t* valueName) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // path starts as the shown picture's own path, which is what gets stored for a GIF; for other
    // pictures the export file's path replaces it before the registry is written.
    char16_t path[MAX_PATH];
    wideCopy(path, MAX_PATH, shownPicturePath());
    if (!isGifByLastCharacter(path)) {
        if (!cropShownPicture(false)) {
            reportCropFailure(GetLastError());
            restoreArrow();
            return;
        }
        if (!programFolderFile(path, fileName)) {
            restoreArrow();
            return;
        }
        workImage.saveBmp(path);
    }
    if (writeZaveString(valueName, path)) tellZaveOfPicture();
    restoreArrow();
}

bool setZaveWallpaperFolder(const char16_t* valueName) {
    HKEY key = 0;
    if (!openZaveKey(key)) return false;
    // One character more than MAX_PATH leaves room for the added backslash.
    char16_t text[MAX_PATH + 1];
    formatWide(text, MAX_PATH + 1, u"%s\\", gridFolder);
    setString(key, valueName, text);
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}

bool writeZaveString(const char16_t* valueName, const char16_t* text) {
    HKEY key = 0;
    if (!openZaveKey(key)) return false;
    setString(key, valueName, text);
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}
