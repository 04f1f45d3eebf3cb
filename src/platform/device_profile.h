// Device profiles: what the program reads from the phone it runs on. One profile is current
// for the whole run, picked with --device NAME.
#pragma once

#include <string>

struct DeviceProfile {
    const char* name;
    // Display memory in its own order: width pixels per memory row, height rows.
    int memoryWidth;
    int memoryHeight;
    // Bytes from one screen pixel to the next to the right, and from one screen row to the
    // next down, as the raw frame buffer reports them (may be negative for a turned panel).
    int strideX;
    int strideY;
    bool rgb555; // false: RGB565
    bool hasRawFrameBuffer;
    bool hasDirectDraw;
    // The size of the screen as the system reports it (GetSystemMetrics).
    int systemWidth;
    int systemHeight;
    const char* oemInfo;
    int initialOrientation; // 0, 1, 2 or 4
    bool hasMotionSensor;
    bool hasNavigationWheel;
    int majorVersion; // the OS version GetVersionExW answers
    int minorVersion;
};

// The table of every known profile, ended by an entry whose name is null.
const DeviceProfile* deviceProfiles();
const DeviceProfile* findDeviceProfile(const std::string& name);
// The profile of this run (qvga until another is selected).
const DeviceProfile& currentDeviceProfile();
bool selectDeviceProfile(const std::string& name);
