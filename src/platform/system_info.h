// What the system tells about itself: screen size, display orientation, OEM information,
// version and memory status, all from the current device profile except the memory, which is
// the host's.
#pragma once

#include "platform/types.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// SM_CXSCREEN / SM_CYSCREEN: the profile's system width / height, swapped while the display
// is turned by a quarter (orientation 1 or 4). 0 for any other index.
int GetSystemMetrics(int index);

// The current display orientation code (0, 1, 2 or 4); the profile's initial orientation
// until one is set. setDisplayOrientation answers false (and changes nothing) for a value
// that is not one of the four codes.
bool setDisplayOrientation(int orientation);
int displayOrientation();

constexpr UINT SPI_GETOEMINFO = 258;

// SPI_GETOEMINFO: copies the profile's OEM information into the char16_t buffer of param
// bytes, cut to fit and always terminated. FALSE with ERROR_INVALID_PARAMETER for a null
// buffer, ERROR_INSUFFICIENT_BUFFER when not even the terminator fits, ERROR_NOT_SUPPORTED
// for any other action.
BOOL SystemParametersInfoW(UINT action, UINT param, void* pvParam, UINT winIni);

constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

// Fills the version of the profile's system; the caller sets dwOSVersionInfoSize first.
// FALSE with ERROR_INVALID_PARAMETER for null, ERROR_INSUFFICIENT_BUFFER for a size smaller
// than the structure.
BOOL GetVersionExW(OSVERSIONINFOW* info);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad; // percent of physical memory in use
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile; // the device has no page file: always 0
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual; // one process's address space of 32 MB, as on the phone
    DWORD dwAvailVirtual; // what of it the available physical memory can back
};

// The host's memory from /proc/meminfo, in bytes, each value clamped to 0xFFFFFFFF. A file
// that cannot be read leaves every memory value 0.
void GlobalMemoryStatus(MEMORYSTATUS* status);
// The same from another file in the format of /proc/meminfo.
void readMemoryStatus(const char* meminfoPath, MEMORYSTATUS* status);
