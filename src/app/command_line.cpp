#include "app/command_line.h"

#include <cstring>

#include "platform/device_profile.h"

const char* usageText() {
    return "usage: zaz [OPTIONS] [PICTURE|FOLDER]\n"
           "  --device NAME        the emulated phone (qvga, qvga-landscape, square, vga,\n"
           "                       vga-doubled, vga-landscape, htc-touch); default qvga\n"
           "  --root DIR           the device's root folder on this machine\n"
           "                       (default $XDG_DATA_HOME/zaz/device)\n"
           "  --storage-card DIR   mount DIR as \\Storage Card\n"
           "  --pictures DIR       mount DIR as \\My Documents\\My Pictures\n"
           "                       (default: your pictures folder)\n"
           "  --program-dir DIR    mount DIR as \\Program Files\\ZAZ, where gfx\\, lang.ini\n"
           "                       and zaz.log lie (default: the folder of zaz)\n"
           "  --headless           run without a display\n"
           "  --script FILE        with --headless: run the automation script FILE (- for\n"
           "                       standard input) on the virtual clock\n"
           "  --record DIR         with --headless: write every frame of the animations (slides,\n"
           "                       fades, turns) into DIR as numbered PNGs\n"
           "  --zoom N             window pixels per screen pixel (1 to 8, default 2)\n"
           "  --mounts             print the device's mount table and exit\n"
           "  --help               print this text and exit\n"
           "  --version            print the version and exit\n"
           "A PICTURE or FOLDER on this machine is opened through its device path.\n";
}

bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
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
            if (zoom.size() != 1 || zoom[0] < '1' || zoom[0] > '8') {
                *error = "--zoom takes a number from 1 to 8";
                return false;
            }
            line->zoom = zoom[0] - '0';
        } else if (std::strcmp(arg, "--mounts") == 0) {
            line->listMounts = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line->showHelp = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            line->showVersion = true;
        } else if (arg[0] == '-' && arg[1] != 0) {
            *error = std::string("unknown option ") + arg;
            return false;
        } else {
            if (!line->hostTarget.empty()) {
                *error = std::string("only one picture or folder can be given: ") + arg;
                return false;
            }
            line->hostTarget = arg;
        }
    }
    if ((!line->scriptPath.empty() || !line->recordDir.empty()) && !line->headless) {
        *error =
            line->scriptPath.empty() ? "--record needs --headless" : "--script needs --headless";
        return false;
    }
    return true;
}
