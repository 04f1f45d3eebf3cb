/*
 * Checks how the device profile, the display orientation and a meminfo file turn into the screen
 * size, OEM text, version and memory figures that the Windows-style calls report. The profile
 * tests select a profile and then query; that choice outlives a test, so the fixture puts it back.
 * The memory cases write a small file, have it read into a struct and compare the figures. Several
 * output structs and buffers are prefilled with a marker, so that a field left unwritten or a
 * write too far shows up.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include <unistd.h>

#include "platform/device_profile.h"
#include "platform/error.h"

namespace {
// Every test leaves the default profile upright, as the program starts.
class SystemInfo : public testing::Test {
  protected:
    // Runs even when an ASSERT has ended the test body early, so a failed test does not hand its
    // profile to the next one.
    void TearDown() override {
        selectDeviceProfile("qvga");
        setDisplayOrientation(0);
    }
};

struct MetricsCase {
    const char* profile;
    int orientation;
    int width;
    int height;
};

TEST_F(SystemInfo, ScreenSizeFollowsProfileAndOrientation) {
    // Codes 1 and 4 swap width and height, 0 and 2 keep them. The swap applies to the profile's
    // own shape: vga-landscape is 480x360 at code 0 and 360x480 at code 4.
    const MetricsCase cases[] = {
        {"qvga", 0, 240, 320},           {"qvga", 1, 320, 240},
        {"qvga", 2, 240, 320},           {"qvga", 4, 320, 240},
        {"qvga-landscape", 0, 320, 240}, {"vga-doubled", 0, 240, 320},
        {"vga-landscape", 0, 480, 360},  {"vga-landscape", 4, 360, 480},
    };
    for (const MetricsCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        ASSERT_TRUE(selectDeviceProfile(c.profile));
        ASSERT_TRUE(setDisplayOrientation(c.orientation));
        EXPECT_EQ(displayOrientation(), c.orientation);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
    }
    EXPECT_EQ(GetSystemMetrics(2), 0);
    EXPECT_EQ(GetSystemMetrics(-1), 0);
}

TEST_F(SystemInfo, OnlyTheFourOrientationCodesAreTaken) {
    // Starting from 1 rather than 0 shows that a refused code keeps the old value instead of
    // falling back to the default. The 3 lies between the accepted codes 2 and 4, so a plain range
    // check would not pass.
    ASSERT_TRUE(setDisplayOrientation(1));
    for (int bad : {-1, 3, 5, 8, 90}) {
        EXPECT_FALSE(setDisplayOrientation(bad));
        EXPECT_EQ(displayOrientation(), 1);
    }
}

TEST_F(SystemInfo, OemInfoIsCutToTheBufferAndTerminated) {
    ASSERT_TRUE(selectDeviceProfile("htc-touch"));
    struct {
        // Counts bytes, not characters. The name has 23 characters, so 48 bytes hold it with its
        // terminator; 46 bytes are 23 units, which leaves 22 characters. An odd count rounds down:
        // 11 bytes give 5 units, as 10 do.
        UINT bytes;
        std::u16string text;
    } const cases[] = {
        {256, u"HTC Touch Diamond P3700"},
        {48, u"HTC Touch Diamond P3700"},
        {46, u"HTC Touch Diamond P370"},
        {10, u"HTC "},
        {11, u"HTC "},
        {2, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        char16_t buffer[130];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, c.bytes, buffer, 0));
        EXPECT_EQ(std::u16string(buffer), c.text);
        // Nothing is written past the buffer.
        EXPECT_EQ(buffer[c.bytes / 2], u'#');
    }

    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    SetLastError(0);
    // One byte cannot hold even the terminator, so the call must fail and leave the buffer alone.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 1, buffer, 0));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 256, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SystemParametersInfoW(0x30, 8, buffer, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(SystemInfo, VersionComesFromTheProfile) {
    for (const char* name : {"qvga", "vga"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(selectDeviceProfile(name));
        OSVERSIONINFOW info;
        std::fill(reinterpret_cast<char*>(&info), reinterpret_cast<char*>(&info + 1), 0x55);
        // The size is the caller's part and must be set after the fill. It comes to 276: five
        // 4-byte fields and 128 two-byte characters.
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, static_cast<DWORD>(currentDeviceProfile().majorVersion));
        EXPECT_EQ(info.dwMinorVersion, static_cast<DWORD>(currentDeviceProfile().minorVersion));
        EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_CE);
        EXPECT_EQ(info.szCSDVersion[0], 0);
        EXPECT_EQ(info.dwOSVersionInfoSize, 276u);
    }

    OSVERSIONINFOW small{};
    // Room for the five numbers but not for the szCSDVersion text; the short struct is refused,
    // with dwMajorVersion still 0.
    small.dwOSVersionInfoSize = 20;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small.dwMajorVersion, 0u);
    EXPECT_FALSE(GetVersionExW(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

struct MemoryCase {
    const char* name;
    const char* text; // null: the file does not exist
    DWORD totalPhys;
    DWORD availPhys;
    DWORD load;
};

// Found by googletest through the argument's namespace; it prints the case name in place of the
// struct's raw bytes.
void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class MemoryStatus : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryStatus, ReadsMeminfo) {
    const MemoryCase& c = GetParam();
    std::string path =
        testing::TempDir() + "zaz_meminfo_" + std::to_string(getpid()) + "_" + c.name;
    // A leftover file would spoil the MissingFile case, which writes none.
    std::remove(path.c_str());
    if (c.text != nullptr) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text, file);
        std::fclose(file);
    }
    MEMORYSTATUS status;
    std::fill(reinterpret_cast<char*>(&status), reinterpret_cast<char*>(&status + 1), 0x55);
    readMemoryStatus(path.c_str(), &status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_EQ(status.dwTotalPhys, c.totalPhys);
    EXPECT_EQ(status.dwAvailPhys, c.availPhys);
    EXPECT_EQ(status.dwMemoryLoad, c.load);
    EXPECT_EQ(status.dwTotalPageFile, 0u);
    EXPECT_EQ(status.dwAvailPageFile, 0u);
    EXPECT_EQ(status.dwTotalVirtual, c.totalPhys == 0 ? 0u : 32u * 1024 * 1024);
    EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
    std::remove(path.c_str());
}

// Load is the used share in whole percent: Normal has 1536 of 2048 kB in use, so 75.
// LargeHostClamped gives 26 only when the load is worked out before both figures are capped to 32
// bits; the capped ones are equal and would give 0. An available figure above the total is cut to
// the total, and without a usable total the memory figures are all 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryStatus,
    testing::Values(
        MemoryCase{"Normal",
                   "MemTotal:        2048 kB\nMemFree:  100 kB\nMemAvailable:    512 kB\n",
                   2048 * 1024, 512 * 1024, 75},
        MemoryCase{"LargeHostClamped",
                   "MemTotal:       16315508 kB\nMemFree: 1 kB\nMemAvailable:   12000000 kB\n",
                   0xFFFFFFFFu, 0xFFFFFFFFu, 26},
        MemoryCase{"HugeNumberSaturates", "MemTotal: 99999999999999999999999999 kB\n", 0xFFFFFFFFu,
                   0, 100},
        MemoryCase{"NoMemAvailableUsesMemFree", "MemTotal: 1000 kB\nMemFree: 250 kB\n", 1000 * 1024,
                   250 * 1024, 75},
        MemoryCase{"AvailableAboveTotal", "MemTotal: 100 kB\nMemAvailable: 400 kB\n", 100 * 1024,
                   100 * 1024, 0},
        MemoryCase{"KeyMustMatchWhole", "MemTotalX: 5 kB\nMemTotal: 8 kB\nMemAvailable: 8 kB",
                   8 * 1024, 8 * 1024, 0},
        MemoryCase{"NotANumber", "MemTotal: lots kB\nMemAvailable: 5 kB\n", 0, 0, 0},
        MemoryCase{"Empty", "", 0, 0, 0}, MemoryCase{"Garbage", "\x01\xff\n:::\n\n", 0, 0, 0},
        MemoryCase{"MissingFile", nullptr, 0, 0, 0}),
    [](const testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

TEST(MemoryStatusHost, ReadsTheHostsMemory) {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, 32u);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    GlobalMemoryStatus(nullptr); // nothing to fill, nothing happens
}
} // namespace
