/*
 * Builds the usage text and turns the argument list into a CommandLine. The parser walks the
 * arguments once from left to right and stops at the first error; an option that takes a value
 * consumes the next argument as well. Rules that span several options are tested after the walk,
 * so the order on the command line does not matter to them. Fields set before an error stay set.
 */
#include "app/command_line.h"

#include <cstring>
#include <string>

#include "platform/device_profile.h"

const char* usageText() {
    // Built at the first call and kept as a static, so the returned pointer stays valid for later
    // callers.
    static const std::string text = [] {
        std::string devices;
        // The profile table ends with an entry whose name is null. The first name gets a space
        // before it and later ones a comma, as in "Devices: a, b".
        for (const DeviceProfile* p = deviceProfiles(); p->name != nullptr; ++p)
            devices += std::string(devices.empty() ? " " : ", ") + p->name;
        return "usage: zaz [OPTIONS] [PICTURE|FOLDER]\n"
               "Browse and view pictures on an emulated touch phone.\n"
               "  --device NAME       the emulated phone (default qvga; the list is below)\n"
               "  --zoom N            window pixels per screen pixel, 1 to 8 (default 2)\n"
               "  --root DIR          the device's folder (default $XDG_DATA_HOME/zaz/device)\n"
               "  --pictures DIR      mount DIR as \\My Documents\\My Pictures (default: yours)\n"
               "  --storage-card DIR  mount DIR as \\Storage Card (default: no card)\n"
               "  --program-dir DIR   mount DIR as \\Program Files\\ZAZ (zaz.log, lang.ini, gfx)\n"
               "  --mounts            print where each device folder lies on this machine\n"
               "  --headless          run without a display\n"
               "  --script FILE       with --headless: run the script FILE (- reads stdin)\n"
               "  --record DIR        with --headless: every animation frame into DIR as PNGs\n"
               "  -h, --help          print this text and exit\n"
               "  --version           print the version and exit\n"
               "Devices:" +
               devices +
               "\n"
               "\\Program Files\\ZAZ is the folder of zaz when that holds gfx/ (a build);\n"
               "else $XDG_DATA_HOME/zaz/program, its gfx the installed skin (see --mounts).\n"
               "A PICTURE or FOLDER on this machine is opened through its device path.\n";
    }();
    return text.c_str();
}

bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Moves i on to the value, so the loop's own step then skips past it. A value may start
        // with a dash, which is how "--script -" gets through; an empty one is refused.
        auto value = [&](std::string* out) -> bool {
            if (i + 1 >= argc) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            if (out->empty()) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            return true;
        };
        if (std::strcmp(arg, "--device") == 0) {
            if (!value(&line->deviceName)) return false;
            if (findDeviceProfile(line->deviceName) == nullptr) {
                *error = "unknown device " + line->deviceName;
                return false;
            }
        } else if (std::strcmp(arg, "--root") == 0) {
            if (!value(&line->device.rootDir)) return false;
        } else if (std::strcmp(arg, "--storage-card") == 0) {
            if (!value(&line->device.storageCardDir)) return false;
        } else if (std::strcmp(arg, "--pictures") == 0) {
            if (!value(&line->device.picturesDir)) return false;
        } else if (std::strcmp(arg, "--program-dir") == 0) {
            if (!value(&line->device.programDir)) return false;
        } else if (std::strcmp(arg, "--headless") == 0) {
            line->headless = true;
        } else if (std::strcmp(arg, "--script") == 0) {
            if (!value(&line->scriptPath)) return false;
        } else if (std::strcmp(arg, "--record") == 0) {
            if (!value(&line->recordDir)) return false;
        } else if (std::strcmp(arg, "--zoom") == 0) {
            std::string zoom;
            if (!value(&zoom)) return false;
            // One digit is the whole accepted form: "10" and "03" fail on length, "0" and "9" on
            // range. After this test '3' - '0' gives 3.
            if (zoom.size() != 1 || zoom[0] < '1' || zoom[0] > '8') {
                *error = "--zoom takes a number from 1 to 8";
                return false;
            }
            line->zoom = zoom[0] - '0';
        } else if (std::strcmp(arg, "--mounts") == 0) {
            line->listMounts = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Parsing goes on after the flag, so a bad argument behind --help still makes the call
            // fail.
            line->showHelp = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            line->showVersion = true;
        } else if (arg[0] == '-' && arg[1] != 0) {
            *error = std::string("unknown option ") + arg;
            return false;
        } else {
            // A lone "-" also lands here, since the branch above wants a second character. An
            // empty hostTarget means that no path was given yet.
            if (!line->hostTarget.empty()) {
                *error = std::string("only one picture or folder can be given: ") + arg;
                return false;
            }
            line->hostTarget = arg;
        }
    }
    // When both are given without --headless, the message names --script.
    if ((!line->scriptPath.empty() || !line->recordDir.empty()) && !line->headless) {
        *error =
            line->scriptPath.empty() ? "--record needs --headless" : "--script needs --headless";
        return false;
    }
    return true;
}
