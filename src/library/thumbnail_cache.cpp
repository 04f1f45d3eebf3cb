#include "library/thumbnail_cache.h"

#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/wide_string.h"

void chooseDefaultCacheFolder(char16_t* buffer) {
    wideCopy(buffer, MAX_PATH, u"\\_cache\\");
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"\\*.*", &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (debugOn) logMessage(u"FTF:%s", data.cFileName);
        DWORD wanted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
        if ((data.dwFileAttributes & wanted) == wanted &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            // A card name too long for the path keeps the folder in the root.
            if (formatWide(buffer, MAX_PATH, u"\\%s\\_cache\\", data.cFileName) < 0) {
                wideCopy(buffer, MAX_PATH, u"\\_cache\\");
            }
            break;
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
}
