// The device file system: a folder on the host that is the phone's root, with host folders
// mounted into it, and the translation of device paths to host paths and back.
#pragma once

#include <string>
#include <vector>

struct DeviceOptions {
    std::string rootDir;        // host folder of the device root; empty: the default
    std::string storageCardDir; // host folder mounted as \Storage Card; empty: none
    std::string picturesDir;    // host folder mounted as My Pictures; empty: the user's
    std::string programDir;     // host folder mounted as \Program Files\ZAZ; empty: chosen
                                // by chooseProgramFolders
};

// Where \Program Files\ZAZ lies on the host, and what is mounted as its gfx folder.
struct ProgramFolders {
    std::string program; // host folder of \Program Files\ZAZ (zaz.log, lang.ini, exports)
    std::string skin;    // host folder mounted as \Program Files\ZAZ\gfx; empty: none
    bool perUser;        // program is the per-user folder, made when missing
};

// A folder given as programDir is used as it is. Otherwise the folder of the program's own
// file (exeDir) when it holds gfx/ (a build tree, an unpacked folder); else the program is an
// installed one, whose folder is not the user's to write, and the per-user folder
// dataHome/zaz/program is used. A program folder without gfx/ of its own gets the installed
// skin, exeDir/../share/zaz/gfx, when that folder exists.
ProgramFolders chooseProgramFolders(const std::string& programDir, const std::string& exeDir,
                                    const std::string& dataHome);

struct DeviceMount {
    std::u16string devicePath; // e.g. u"\\My Documents\\My Pictures"
    std::string hostPath;
    bool temporary;                    // shown with FILE_ATTRIBUTE_TEMPORARY (a storage card)
    std::vector<std::u16string> parts; // the device path's components
};

// Creates the root (and its \Windows, \My Documents, \Program Files, \Temp) when missing and
// sets up the mounts. False with a one-line message in *error when the root cannot be made.
bool openDevice(const DeviceOptions& options, std::string* error);
// The host folder of the device root (opens the default device on first use).
const std::string& deviceRootHost();
// The mounts, longest device path first.
const std::vector<DeviceMount>& deviceMounts();

// Normalises a device path (either slash, "." and ".." resolved without leaving the root or
// a mount, repeated separators folded) and finds its host path, each existing component
// matched without regard to case. False for a relative or over-long path (more than 259
// characters). *mount, when given, receives the mount the path lies in (null: the root).
// With lookUpLast false the last component is taken as it is written, without looking for
// it: for a caller that tries the exact name first and looks it up only when that fails.
bool hostPathFor(std::u16string_view devicePath, std::string* hostPath,
                 const DeviceMount** mount = nullptr, bool lookUpLast = true);
// The device path that names a host path (through the longest matching mount, else \Host).
std::u16string devicePathForHost(const std::string& hostPath);
