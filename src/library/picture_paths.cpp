#include "library/picture_paths.h"

#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/wide_string.h"

namespace {

// True when path ends in "." followed by the letters of extension (given in lower case),
// each letter matched in either case.
bool hasExtension(const char16_t* path, const char16_t* extension) {
    size_t length = wideLength(path);
    size_t letters = wideLength(extension);
    if (length < letters + 1) return false;
    const char16_t* tail = path + length - letters;
    for (size_t i = 0; i < letters; ++i) {
        if (wideToLower(tail[i]) != extension[i]) return false;
    }
    return tail[-1] == u'.';
}

} // namespace

bool hasJpgExtension(const char16_t* path) {
    return hasExtension(path, u"jpg");
}
bool hasJpegExtension(const char16_t* path) {
    return hasExtension(path, u"jpeg");
}
bool hasBmpExtension(const char16_t* path) {
    return hasExtension(path, u"bmp");
}
bool hasPngExtension(const char16_t* path) {
    return hasExtension(path, u"png");
}
bool hasGifExtension(const char16_t* path) {
    return hasExtension(path, u"gif");
}

bool isPictureFile(const char16_t* path) {
    return hasBmpExtension(path) || hasJpgExtension(path) || hasJpegExtension(path) ||
           hasPngExtension(path) || hasGifExtension(path);
}

void folderOfPath(const char16_t* source, char16_t* destination) {
    // A source longer than the buffer is cut to 259 characters rather than overflowing it.
    size_t n = wideLength(source);
    if (n > static_cast<size_t>(MAX_PATH) - 1) n = MAX_PATH - 1;
    for (size_t i = 0; i < n; ++i) destination[i] = source[i];
    destination[n] = 0;
    for (size_t i = n; i-- > 2;) {
        if (destination[i] == u'\\') {
            destination[i] = 0;
            return;
        }
    }
    // No backslash past the first two characters: the root. An empty source stays empty.
    if (n > 0) destination[1] = 0;
}

bool hasSubfolders(const char16_t* folder) {
    if (wideEqualsNoCase(std::u16string_view(folder, wideLength(folder)), u"\\windows")) {
        return true;
    }
    char16_t pattern[MAX_PATH];
    bool isRoot = folder[0] == u'\\' && folder[1] == 0;
    // A folder too long for its pattern cannot be searched and has no subfolders.
    if (formatWide(pattern, MAX_PATH, isRoot ? u"%s*" : u"%s\\*", folder) < 0) return false;
    if (debugOn) logMessage(u"check subfolder:%s|%s", folder, pattern);
    bool found = false;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
                found = true;
                break;
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    if (debugOn) logMessage(u"%d", found ? 1 : 0);
    return found;
}
