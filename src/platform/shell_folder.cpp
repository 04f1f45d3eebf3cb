/*
 * Maps two folder codes to fixed device paths, copies the match into the caller's buffer and, on
 * request, makes the directory when its attributes cannot be read.
 */
#include "platform/shell_folder.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/wide_string.h"

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
    if (path == nullptr) return FALSE;
    const char16_t* value = nullptr;
    if (folder == CSIDL_MYPICTURES)
        value = u"\\My Documents\\My Pictures";
    else if (folder == CSIDL_PERSONAL)
        value = u"\\My Documents";
    if (value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wideCopy(path, MAX_PATH, value);
    // The result of making the directory is not consulted: TRUE means the path was written, not
    // that the folder exists.
    if (create && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryW(path, nullptr);
    return TRUE;
}
