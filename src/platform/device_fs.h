// The device file system: a folder on the host that is the phone's root, with host folders
// mounted into it, and the translation of device paths to host paths and back.
#pragma once

#include <string>
#include <vector>

struct DeviceOptions {
    std::string rootDir;        // host folder of the device root; empty: the default
    std::string storageCardDir; // host folder mounted as \Storage Card; empty: none
    std::string picturesDir;    // host folder mounted as My Pictures; empty: the user's
    std::string programDir;     // host folder mounted as \Program Files\ZAZ; empty: the
                                // folder of the running program
};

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
