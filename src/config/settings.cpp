/*
 * Moves the settings between the registry and global variables. Loading creates the key if needed:
 * a new key receives the defaults, while in an existing one several missing values are filled in.
 * It then completes the cache folder path, creates the folder if it can't be opened, and fetches a
 * clock format from a second key. Later changes go through small store functions that open the
 * key, write and close it again. Text is read through the shared path buffer, so loading
 * overwrites what that buffer held.
 */
#include "config/settings.h"

#include "app/shared_paths.h"
#include "config/diagnostic_log.h"
#include "library/thumbnail_cache.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/registry.h"
#include "platform/shell_folder.h"
#include "platform/wide_string.h"

uint8_t debugOn = 0;
char16_t cacheFolderPath[MAX_PATH];
uint8_t pictureAngle = 0;
uint8_t maxZoomLevel = 3;
bool sortByTime = false;
bool sortAscending = true;
char16_t timeFormat[10];

namespace {

const char16_t* const settingsKey = u"Software\\Dizez\\ZAZ";
const char16_t* const zaveKey = u"Software\\Dizez\\Zave";

bool openSettingsKey(HKEY* key, DWORD* disposition) {
    // Opens the key or creates it if it is missing, and reports which through disposition;
    // loadSettings chooses between defaults and stored values by that.
    return RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey, 0, const_cast<LPWSTR>(u""),
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           disposition) == ERROR_SUCCESS;
}

void writeString(HKEY key, const char16_t* name, const char16_t* value) {
    // REG_SZ data counts its terminator: "abc" is stored as 8 bytes.
    DWORD bytes = static_cast<DWORD>((wideLength(value) + 1) * sizeof(char16_t));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

// Numbers are kept as a REG_DWORD of a single byte.
void writeByte(HKEY key, const char16_t* name, uint8_t value) {
    RegSetValueExW(key, name, 0, REG_DWORD, &value, 1);
}

// On failure *value stays untouched, so a caller can put its default there beforehand.
bool readByte(HKEY key, const char16_t* name, uint8_t* value) {
    DWORD type = 0, bytes = 1;
    uint8_t byte = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, &byte, &bytes) != ERROR_SUCCESS) {
        return false;
    }
    // An empty value can be read successfully with a count of 0; the zero in byte would then not
    // be a stored setting.
    if (bytes != 1) return false;
    *value = byte;
    return true;
}

// Reads a text value into pathScratch; the answer is its byte count, 0 when it cannot be
// read. The text is always terminated inside the buffer, whatever was stored.
DWORD readPath(HKEY key, const char16_t* name) {
    DWORD type = 0, bytes = sizeof pathScratch;
    pathScratch[0] = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(pathScratch), &bytes) !=
        ERROR_SUCCESS) {
        pathScratch[0] = 0;
        return 0;
    }
    size_t chars = bytes / sizeof(char16_t);
    // Ten bytes give five characters and a zero at index 5. A value that fills the whole buffer
    // loses its last character to the terminator.
    pathScratch[chars < static_cast<size_t>(MAX_PATH) ? chars : MAX_PATH - 1] = 0;
    return bytes;
}

void useMyPictures() {
    SHGetSpecialFolderPath(nullptr, browsedFolder, CSIDL_MYPICTURES, FALSE);
}

// Each store opens the key, writes, flushes and closes; without the key it does nothing.
bool openForStore(HKEY* key) {
    DWORD disposition;
    return openSettingsKey(key, &disposition);
}

void finishStore(HKEY key) {
    // Flushed before closing so that the change is on its way to storage even if the program ends
    // abruptly.
    RegFlushKey(key);
    RegCloseKey(key);
}

} // namespace

// The key stays open and belongs to the caller. DebugOn is not among the values written, since
// this code just reads it.
void writeAllSettings(HKEY key) {
    writeString(key, u"LastFolder", browsedFolder);
    writeString(key, u"CacheFolder", cacheFolderPath);
    writeByte(key, u"LastAngle", pictureAngle);
    writeByte(key, u"MaxZoomLevel", maxZoomLevel);
    writeByte(key, u"LastSortByTime", sortByTime ? 1 : 0);
    writeByte(key, u"LastSortAscending", sortAscending ? 1 : 0);
    RegFlushKey(key);
}

void loadSettings() {
    HKEY key;
    DWORD disposition = 0;
    if (!openSettingsKey(&key, &disposition)) {
        useMyPictures();
        timeFormat[0] = 0;
        return;
    }
    if (disposition == REG_CREATED_NEW_KEY) {
        useMyPictures();
        // Both folders must be chosen before writeAllSettings, which stores them as they are at
        // that moment.
        chooseDefaultCacheFolder(cacheFolderPath);
        writeAllSettings(key);
        RegCloseKey(key);
    } else {
        readByte(key, u"DebugOn", &debugOn);
        // The count is in bytes, and an empty text still takes 2 for its terminator, so more than
        // 2 means at least one character.
        if (readPath(key, u"LastFolder") > 2) {
            wideCopy(browsedFolder, MAX_PATH, pathScratch);
        } else {
            useMyPictures();
        }
        if (readPath(key, u"CacheFolder") <= 2) {
            chooseDefaultCacheFolder(cacheFolderPath);
            // The chosen folder is stored at once, so the next start finds it instead of choosing
            // again.
            writeString(key, u"CacheFolder", cacheFolderPath);
        } else {
            wideCopy(cacheFolderPath, MAX_PATH, pathScratch);
        }
        if (!readByte(key, u"LastAngle", &pictureAngle)) pictureAngle = 0;
        if (!readByte(key, u"MaxZoomLevel", &maxZoomLevel)) {
            writeByte(key, u"MaxZoomLevel", maxZoomLevel);
        }
        // The limits apply to memory only: a stored 9 becomes 5 here and remains 9 in the
        // registry.
        if (maxZoomLevel < 2) maxZoomLevel = 2;
        if (maxZoomLevel > 5) maxZoomLevel = 5;
        // Holds the current value beforehand, so a missing entry is written with the default.
        uint8_t byte = sortByTime ? 1 : 0;
        if (readByte(key, u"LastSortByTime", &byte)) {
            sortByTime = byte != 0;
        } else {
            writeByte(key, u"LastSortByTime", byte);
        }
        byte = sortAscending ? 1 : 0;
        if (!readByte(key, u"LastSortAscending", &byte)) {
            writeByte(key, u"LastSortAscending", byte);
        }
        // Covers both cases: byte is either the value read or the default that was just written.
        sortAscending = byte != 0;
        RegCloseKey(key);
    }

    if (debugOn) logMessage(u"CF:%s", cacheFolderPath);
    size_t length = wideLength(cacheFolderPath);
    // The path's first character serves as the separator, a backslash in a device path:
    // "\Temp\zaz" becomes "\Temp\zaz\", while a path that already ends in it stays as it is. The
    // length check keeps an empty path from being indexed at -1.
    if (length > 0 && cacheFolderPath[length - 1] != cacheFolderPath[0]) {
        const char16_t separator[2] = {cacheFolderPath[0], 0};
        wideAppend(cacheFolderPath, MAX_PATH, separator);
    }
    HANDLE probe = CreateFileW(cacheFolderPath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool exists = probe != INVALID_HANDLE_VALUE;
    if (exists) CloseHandle(probe);
    if (debugOn) logMessage(u"%s %d", cacheFolderPath, exists ? 1 : 0);
    // Creates just the last folder of the path; its parent has to exist already.
    if (!exists) CreateDirectoryW(cacheFolderPath, nullptr);

    // Emptied first, so that a missing key leaves the format empty, which stands for the system's
    // own.
    timeFormat[0] = 0;
    HKEY zave;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, zaveKey, 0, KEY_ALL_ACCESS, &zave) == ERROR_SUCCESS) {
        // The size is 20 bytes; a longer value doesn't fit, the read fails and the format stays
        // empty.
        DWORD type = 0, bytes = sizeof timeFormat;
        if (RegQueryValueExW(zave, u"TimeFormat", nullptr, &type,
                             reinterpret_cast<BYTE*>(timeFormat), &bytes) != ERROR_SUCCESS ||
            type != REG_SZ) {
            timeFormat[0] = 0;
        } else {
            // Ten characters without a terminator are too long as well; a shorter text
            // stored without one is ended where it ends.
            size_t chars = bytes / sizeof(char16_t);
            size_t end = 0;
            while (end < chars && timeFormat[end] != 0) ++end;
            // "HH:mm" stored without a terminator is 10 bytes, so end stops at 5 and the zero goes
            // there. Reaching 10 means there is no room for a terminator, and the text is dropped.
            if (end == 10) end = 0;
            timeFormat[end] = 0;
        }
        RegCloseKey(zave);
    }
}

void storeOpenFilename(const char16_t* path) {
    HKEY key;
    if (!openForStore(&key)) return;
    writeString(key, u"OpenFilename", path);
    finishStore(key);
}

void storeLastFolder() {
    HKEY key;
    if (!openForStore(&key)) return;
    // The value comes from gridFolder, while loadSettings reads the same entry back into
    // browsedFolder.
    writeString(key, u"LastFolder", gridFolder);
    finishStore(key);
}

void storeLastAngle() {
    HKEY key;
    if (!openForStore(&key)) return;
    writeByte(key, u"LastAngle", pictureAngle);
    finishStore(key);
}

// Both values are written under one opening of the key, so the pair is flushed together.
void storeSortOrder() {
    HKEY key;
    if (!openForStore(&key)) return;
    writeByte(key, u"LastSortByTime", sortByTime ? 1 : 0);
    writeByte(key, u"LastSortAscending", sortAscending ? 1 : 0);
    finishStore(key);
}

// Changes memory only: the registry and the folder being browsed keep their contents.
void resetSettings() {
    debugOn = 0;
    cacheFolderPath[0] = 0;
    pictureAngle = 0;
    maxZoomLevel = 3;
    sortByTime = false;
    sortAscending = true;
    timeFormat[0] = 0;
}
