// The zaz program's command line: options of the emulated device and the optional picture
// or folder to open.
#pragma once

#include <string>

#include "platform/device_fs.h"

struct CommandLine {
    DeviceOptions device;
    std::string deviceName = "qvga";
    bool listMounts = false;
    bool showHelp = false;
    bool showVersion = false;
    bool headless = false;
    std::string scriptPath; // "-": standard input
    std::string recordDir;  // with --headless: every animation frame as a PNG here
    int zoom = 2;
    std::u16string target; // the device path of the picture or folder argument; may be empty
    std::string hostTarget;
};

// False with a one-line message in *error for an unknown option, a missing option value, an
// unknown device or more than one path.
bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

const char* usageText();
