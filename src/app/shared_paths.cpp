/*
 * Holds the folder and picture paths in fixed global buffers of MAX_PATH characters, with one
 * helper that moves browsedFolder to its parent and one that tests for a file.
 */
#include "app/shared_paths.h"

#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/wide_string.h"

char16_t browsedFolder[MAX_PATH];
char16_t gridFolder[MAX_PATH];
char16_t savedBrowsedFolder[MAX_PATH];
char16_t pictureToOpen[MAX_PATH];
char16_t pathScratch[MAX_PATH];

void cutBrowsedFolder() {
    // "\A\B" becomes "\A"; "\A", the root and a path without a backslash become "\".
    size_t cut = wideLength(browsedFolder);
    while (cut > 0 && browsedFolder[cut - 1] != u'\\') --cut;
    if (cut <= 1)
        wideCopy(browsedFolder, MAX_PATH, u"\\");
    else
        browsedFolder[cut - 1] = 0;
}

// A file that cannot be opened for reading counts as absent.
bool fileExists(const char16_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool exists = file != INVALID_HANDLE_VALUE;
    if (exists) CloseHandle(file);
    if (debugOn) logMessage(u"%s %d", path, exists ? 1 : 0);
    return exists;
}
