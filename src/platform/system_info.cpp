/*
 * Answers system queries from two sources: the current device profile for screen size, OEM text
 * and version, and a meminfo-style text file for memory. The one piece of state kept here is the
 * orientation, an atomic that overrides the profile's initial value once set and decides whether
 * width and height are swapped. For memory, the file is read up to a limit, searched line by line
 * for its keys, and the figures are turned into bytes, then clamped to 32 bits.
 */
#include "platform/system_info.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/device_profile.h"
#include "platform/error.h"
#include "platform/wide_string.h"

namespace {
// -1 until the front end turns the display: then the profile's initial orientation holds.
std::atomic<int> currentOrientation{-1};

constexpr DWORD processAddressSpace = 32u * 1024 * 1024;
// /proc/meminfo is about 1.5 KB; anything past this is not read.
constexpr size_t meminfoLimit = 64 * 1024;

// Caps instead of truncating: 8 GiB would otherwise lose its high bits and come out as 0.
DWORD clampToDword(unsigned long long value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

// The value of the line "key: N kB" in bytes; false when the key is missing or its value is
// not a number.
bool meminfoBytes(std::string_view text, std::string_view key, unsigned long long* bytes) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Moves on before the tests below, so their continue cannot loop on one line. After a last
        // line without a newline this passes the end and stops the loop.
        at = end + 1;
        // The length test comes first so that indexing the colon stays inside the line. Requiring
        // the colon stops a key from matching a longer name that begins with it.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ':') {
            continue;
        }
        size_t i = key.size() + 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A matching line without a number ends the search; later lines are not tried and *bytes
        // is left as it was.
        if (i == line.size() || line[i] < '0' || line[i] > '9') return false;
        // Digits build up from the left and parsing stops at the first other character, so the
        // unit is ignored and taken to be kB: 16384 becomes 16777216 bytes.
        unsigned long long kilobytes = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            unsigned digit = static_cast<unsigned>(line[i] - '0');
            // Saturates: the result is clamped to 32 bits anyway.
            if (kilobytes > (~0ull - digit) / 10) {
                kilobytes = ~0ull;
                break;
            }
            kilobytes = kilobytes * 10 + digit;
        }
        *bytes = kilobytes > ~0ull / 1024 ? ~0ull : kilobytes * 1024;
        return true;
    }
    return false;
}

bool readSmallFile(const char* path, std::string* text) {
    if (path == nullptr) return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    bool ok = true;
    // Reads in chunks until a short one, since files under /proc report no useful size. Sixteen
    // full chunks reach the 65536-byte limit, and the text so far then counts as success.
    while (text->size() < meminfoLimit) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        text->append(chunk, got);
        if (got < sizeof chunk) {
            // A short read means either end of file or an error, and only ferror tells them apart.
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    return ok;
}
} // namespace

int displayOrientation() {
    // Loaded once, so the test and the answer use the same value even if another thread sets the
    // orientation in between.
    int orientation = currentOrientation.load();
    return orientation < 0 ? currentDeviceProfile().initialOrientation : orientation;
}

bool setDisplayOrientation(int orientation) {
    if (orientation != 0 && orientation != 1 && orientation != 2 && orientation != 4) {
        return false;
    }
    currentOrientation.store(orientation);
    return true;
}

int GetSystemMetrics(int index) {
    const DeviceProfile& profile = currentDeviceProfile();
    int orientation = displayOrientation();
    // For a 240 by 320 profile, codes 1 and 4 report 320 by 240, while 0 and 2 leave it as it is.
    bool turned = orientation == 1 || orientation == 4;
    switch (index) {
    case SM_CXSCREEN:
        return turned ? profile.systemHeight : profile.systemWidth;
    case SM_CYSCREEN:
        return turned ? profile.systemWidth : profile.systemHeight;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* pvParam, UINT) {
    if (action != SPI_GETOEMINFO) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (pvParam == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // param counts bytes, and an odd one is rounded down: 9 bytes hold 4 units, so at most 3 of
    // text plus the terminator. The zero check below also keeps capacity - 1 from wrapping.
    size_t capacity = param / sizeof(char16_t);
    if (capacity == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const char* oem = currentDeviceProfile().oemInfo;
    std::u16string text = utf8ToUtf16(oem != nullptr ? oem : "");
    if (text.size() > capacity - 1) text.resize(capacity - 1);
    auto* buffer = static_cast<char16_t*>(pvParam);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A larger size is accepted, but only the fields of this structure are written, and the
    // caller's size field is left unchanged.
    if (info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DeviceProfile& profile = currentDeviceProfile();
    info->dwMajorVersion = static_cast<DWORD>(profile.majorVersion);
    info->dwMinorVersion = static_cast<DWORD>(profile.minorVersion);
    info->dwBuildNumber = 0; // the emulated system has no build of its own
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

void readMemoryStatus(const char* meminfoPath, MEMORYSTATUS* status) {
    if (status == nullptr) return;
    *status = MEMORYSTATUS{};
    // Set before anything can fail, so a caller whose file is unreadable or lacks MemTotal still
    // gets a valid length beside the zeros.
    status->dwLength = sizeof(MEMORYSTATUS);
    std::string text;
    if (!readSmallFile(meminfoPath, &text)) return;
    unsigned long long total = 0;
    unsigned long long available = 0;
    if (!meminfoBytes(text, "MemTotal", &total)) return;
    // Kernels before 3.14 have no MemAvailable; their free memory is the nearest figure.
    if (!meminfoBytes(text, "MemAvailable", &available) &&
        !meminfoBytes(text, "MemFree", &available)) {
        available = 0;
    }
    // Keeps the unsigned subtraction below from wrapping if the file claims more available than
    // total.
    if (available > total) available = total;
    if (total != 0) {
        double used = static_cast<double>(total - available);
        // Uses the unclamped figures: 8 GiB total with 2 GiB available gives 75, where the clamped
        // values would give 49. The cast drops the fraction.
        status->dwMemoryLoad = static_cast<DWORD>(used * 100.0 / static_cast<double>(total));
    }
    status->dwTotalPhys = clampToDword(total);
    status->dwAvailPhys = clampToDword(available);
    status->dwTotalVirtual = processAddressSpace;
    // With 20 MB available this is 20 MB; with 1 GB it stops at the 32 MB address space.
    status->dwAvailVirtual =
        status->dwAvailPhys < processAddressSpace ? status->dwAvailPhys : processAddressSpace;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    readMemoryStatus("/proc/meminfo", status);
}
