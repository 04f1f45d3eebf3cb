/*
 * Answers a search from a snapshot: FindFirstFileW reads the whole folder once, keeps the entries
 * whose names pass wildcardMatches, sorts them and stores them in a SearchObject behind the
 * returned handle. FindNextFileW then steps through that list, so changes made to the folder later
 * do not show up in a running search. Only the last component of the pattern is matched as a
 * wildcard; what comes before it is taken as the folder's path. FindClose ends the search by
 * closing the handle.
 */
#include "platform/find_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/wide_string.h"

namespace {

struct SearchObject : KernelObject {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// Walks pattern and name together and calls itself after a star for each possible rest of the
// name, so several stars mean nested retries.
bool matchFrom(const char16_t* p, const char16_t* n) {
    while (*p != 0) {
        if (*p == u'*') {
            while (*p == u'*') ++p;
            if (*p == 0) return true;
            // Dots count only from the star on: "a.*.*" matches "a.b" because the star starts at
            // "b", which has none.
            bool dotSeen = false;
            for (; *n != 0; ++n) {
                if (matchFrom(p, n)) return true;
                dotSeen = dotSeen || *n == u'.';
            }
            // "*.*" and "x*." also match names without a dot, as the system's do.
            return !dotSeen && p[0] == u'.' && (p[1] == 0 || (p[1] == u'*' && p[2] == 0));
        }
        // A single dot left in the pattern stands for an empty extension: "readme." matches
        // "readme".
        if (*n == 0) return (p[0] == u'.' && p[1] == 0) ? true : false;
        if (*p != u'?' && wideToUpper(*p) != wideToUpper(*n)) return false;
        ++p;
        ++n;
    }
    return *n == 0;
}

} // namespace

bool wildcardMatches(const char16_t* pattern, const char16_t* name) {
    if (pattern == nullptr || name == nullptr) return false;
    return matchFrom(pattern, name);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    size_t length = 0;
    while (length < static_cast<size_t>(MAX_PATH) && pattern[length] != 0) ++length;
    // The scan stops at MAX_PATH, so a pattern without a terminator is not read further; the
    // longest accepted one has MAX_PATH - 1 characters.
    if (length >= static_cast<size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string full(pattern, length);
    size_t cut = full.find_last_of(u"\\/");
    if (cut == std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // "\Windows\*.exe" splits into "\Windows" and "*.exe". For "\*.exe" the cut is 0, and the root
    // has to stay "\" instead of becoming empty.
    std::u16string folder = cut == 0 ? u"\\" : full.substr(0, cut);
    std::u16string namePattern = full.substr(cut + 1);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string host;
    if (!hostPathFor(folder, &host)) return INVALID_HANDLE_VALUE;
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // The device path of the folder decides which entries are mount points.
    const std::vector<DeviceMount>& mounts = deviceMounts();
    auto search = std::make_shared<SearchObject>();
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::u16string wide = utf8ToUtf16(name);
        // cFileName needs room for the terminator as well.
        if (wide.size() >= static_cast<size_t>(MAX_PATH)) continue;
        if (!wildcardMatches(namePattern.c_str(), wide.c_str())) continue;
        std::string entryHost = (host == "/" ? "" : host) + "/" + name;
        std::u16string entryDevice = (folder == u"\\" ? u"" : folder) + u"\\" + wide;
        bool temporary = false;
        for (const DeviceMount& m : mounts) {
            if (m.temporary && wideEqualsNoCase(m.devicePath, entryDevice)) temporary = true;
        }
        // stat follows links, so a link is listed with the size and times of its target.
        struct stat st;
        if (stat(entryHost.c_str(), &st) != 0) continue; // a dangling link
        WIN32_FIND_DATAW found = {};
        found.dwFileAttributes = attributesOfHostEntry(entryHost.c_str(), name.c_str(), temporary);
        found.ftCreationTime = fileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        found.ftLastAccessTime = fileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
        found.ftLastWriteTime = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        // Folders report size 0. A file of 5368709120 bytes is split into high 1 and low
        // 1073741824.
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        found.nFileSizeLow = static_cast<DWORD>(size);
        wideCopy(found.cFileName, MAX_PATH, wide);
        search->entries.push_back(found);
    }
    closedir(dir);
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // readdir promises no order. Names that differ only in case tie in the first comparison, so
    // the exact one decides and the order stays the same between searches.
    std::sort(search->entries.begin(), search->entries.end(),
              [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
                  int c = wideCompareNoCase(a.cFileName, b.cFileName);
                  if (c != 0) return c < 0;
                  return std::u16string_view(a.cFileName) < std::u16string_view(b.cFileName);
              });
    *data = search->entries[0];
    // Entry 0 has just been handed out.
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return registerHandle(search);
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
    auto search = lookupHandleAs<SearchObject>(handle);
    if (!search || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    *data = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    if (!lookupHandleAs<SearchObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}
