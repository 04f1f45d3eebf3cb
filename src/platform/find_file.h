// Folder enumeration: FindFirstFileW, FindNextFileW and FindClose with the system's wildcard
// rules ("*" and "*.*" match every name, "?" one character, no case distinction).
#pragma once

#include "platform/types.h"

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};

// Entries come in name order (no "." and ".." entries); names that do not fit cFileName are
// left out. ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder
// does not exist, ERROR_NO_MORE_ITEMS at the end of FindNextFileW.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

// The wildcard test the enumeration uses, on a single name.
bool wildcardMatches(const char16_t* pattern, const char16_t* name);
