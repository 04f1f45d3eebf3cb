#include "app/startup.h"

#include <cstdio>

#include "app/shared_paths.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "library/picture_paths.h"
#include "platform/device_profile.h"
#include "platform/find_file.h"
#include "platform/system_info.h"
#include "platform/wide_string.h"

namespace {

// Settles the first folder from the command line and the settings: a picture opens in the
// viewer with its folder in the grid, a folder opens in the grid, anything else falls back
// to the setting and, when that cannot be found, to the root.
void settleFirstFolder(const char16_t* commandLine) {
    pictureToOpen[0] = 0;
    if (commandLine[0] != 0) {
        wideCopy(pathScratch, MAX_PATH, std::u16string_view(commandLine).substr(0, MAX_PATH - 1));
        size_t last = wideLength(pathScratch);
        if (last > 0) {
            --last;
            if (pathScratch[last] == u' ') pathScratch[last] = 0;
            if (pathScratch[last] == u'Z') pathScratch[last] = 0;
        }
        if (fileExists(pathScratch)) {
            if (isPictureFile(pathScratch)) {
                wideCopy(pictureToOpen, MAX_PATH, pathScratch);
                folderOfPath(pathScratch, browsedFolder);
            }
        } else {
            wideCopy(browsedFolder, MAX_PATH, pathScratch);
        }
    }
    if (debugOn) logMessage(u"<%s>", browsedFolder);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(browsedFolder, &data);
    if (search == INVALID_HANDLE_VALUE) {
        wideCopy(browsedFolder, MAX_PATH, u"\\");
        wideCopy(gridFolder, MAX_PATH, u"\\");
    } else {
        FindClose(search);
        wideCopy(gridFolder, MAX_PATH, browsedFolder);
        size_t cut = wideLength(browsedFolder);
        while (cut > 0 && browsedFolder[cut - 1] != u'\\') --cut;
        if (cut <= 1)
            wideCopy(browsedFolder, MAX_PATH, u"\\");
        else
            browsedFolder[cut - 1] = 0;
    }
    wideCopy(savedBrowsedFolder, MAX_PATH, browsedFolder);
}

} // namespace

int runPhoneProgram(const char16_t* commandLine) {
    const DeviceProfile& profile = currentDeviceProfile();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    logMessage(u" zaz v0.40");
    char16_t oem[128];
    if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) oem[0] = 0;
    writeLogLine(oem);
    loadSettings();
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // The display and the screens are not there yet: this start ends after the settings and
    // the first folder are settled, and says what it found.
    logMessage(u"WM%d.%d sysWidth=%d sysHeight=%d A=%d D=%d", version.dwMajorVersion,
               version.dwMinorVersion, screenWidth, screenHeight, displayOrientation(), 2);
    settleFirstFolder(commandLine);
    std::printf("device %s (%s), screen %dx%d\n", profile.name, utf16ToUtf8(oem).c_str(),
                screenWidth, screenHeight);
    std::printf("grid folder %s\nfolder list %s\ncache folder %s\n",
                utf16ToUtf8(gridFolder).c_str(), utf16ToUtf8(browsedFolder).c_str(),
                utf16ToUtf8(cacheFolderPath).c_str());
    if (pictureToOpen[0] != 0) std::printf("picture %s\n", utf16ToUtf8(pictureToOpen).c_str());
    return 0;
}
