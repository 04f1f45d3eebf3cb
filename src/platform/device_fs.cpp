/*
 * Translates between backslash device paths and host paths by way of one root folder and a table
 * of mounts, each tying a device path to a host folder. openDevice prepares the folders and fills
 * the process-wide state; hostPathFor and devicePathForHost then read it, one for each direction.
 * A lookup made before openDevice opens the device with default options, so a caller with options
 * of its own must open it first.
 */
#include "platform/device_fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/error.h"
#include "platform/folder_index.h"
#include "platform/phone_registry.h"
#include "platform/today_registry.h"
#include "platform/wide_string.h"

namespace {

// openDevice fills all three together once its checks have passed, so a failed opening leaves the
// previous root and mounts in force.
struct DeviceState {
    bool open = false;
    std::string rootHost;
    std::vector<DeviceMount> mounts;
};

DeviceState& device() {
    // Kept for the whole process, also while static destructors run (the log closes late).
    static auto* state = new DeviceState();
    return *state;
}

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Leading, trailing and doubled separators give no empty parts: "\a\\b\" becomes {a, b}. The parts
// "." and ".." are kept for the caller to resolve.
std::vector<std::u16string> splitDevicePath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::u16string current;
    for (char16_t c : path) {
        if (isSeparator(c)) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Makes each prefix of the path in turn: "/a/b" tries "/a", then "/a/b". The search starts one
// past the last slash, which also skips the leading one. An empty path makes nothing and counts as
// success, so callers that need a folder test for it themselves.
bool makeDirs(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st;
        if (stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is no failure: another process may have made the folder since the stat.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string homeDir() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != 0 ? home : "/tmp";
}

// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string userDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    return data != nullptr && data[0] == '/' ? std::string(data) : homeDir() + "/.local/share";
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's pictures folder as the desktop names it (XDG_PICTURES_DIR in user-dirs.dirs),
// else ~/Pictures.
std::string userPicturesDir() {
    std::string home = homeDir();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file =
        (config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config") +
        "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.compare(0, key.size(), key) != 0) continue;
        size_t end = line.rfind('"');
        // The key ends in the opening quote, so a line without a closing quote finds that one, and
        // an empty value finds the one right after it. Both fall back to the default.
        if (end <= key.size()) break;
        std::string value = line.substr(key.size(), end - key.size());
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // By the desktop's convention a folder set to the home directory itself is switched off,
        // so that value also gives the default.
        if (!value.empty() && value[0] == '/' && value != home) return value;
        break;
    }
    return home + "/Pictures";
}

std::string programDirOfSelf() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null; one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "/tmp";
    buffer[n] = 0;
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Works on the text alone: the path need not exist and links are not resolved. "/a//b/../c/"
// becomes "/a/c", and a ".." at the top is dropped. Empty input stays empty, and an unreadable
// working directory also gives an empty string.
std::string absoluteHostPath(const std::string& path) {
    if (path.empty()) return path;
    std::string full = path;
    if (full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
        full = std::string(cwd) + "/" + full;
    }
    // Lexical clean-up: fold "//", "/./" and "/x/../".
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// The host name of an existing entry of folder dir that matches name without regard to case,
// or name itself when there is none.
std::string matchComponent(const std::string& dir, const std::u16string& name) {
    std::string exact = utf16ToUtf8(name);
    std::string candidate = (dir == "/" ? "" : dir) + "/" + exact;
    struct stat st;
    // The exact spelling wins over a match that differs in case. lstat is used so that a link
    // whose target is gone still counts as an existing entry.
    if (lstat(candidate.c_str(), &st) == 0) return exact;
    std::string found = findFolderEntryNoCase(dir, name);
    return found.empty() ? exact : found;
}

// Compares the whole path, not a prefix; hostPathFor calls it again after each part it adds.
bool mountMatches(const DeviceMount& mount, const std::vector<std::u16string>& parts) {
    if (mount.parts.size() != parts.size()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!wideEqualsNoCase(mount.parts[i], parts[i])) return false;
    }
    return true;
}

void addMount(std::vector<DeviceMount>& mounts, const char16_t* devicePath, const std::string& host,
              bool temporary) {
    mounts.push_back(DeviceMount{devicePath, host, temporary, splitDevicePath(devicePath)});
}

} // namespace

// A given program folder is taken as it is. Otherwise the executable's folder serves if it holds
// gfx, else a per-user folder. The skin is set only when the chosen folder has no gfx and an
// installed one exists: from /usr/bin it is looked for under /usr/share.
ProgramFolders chooseProgramFolders(const std::string& programDir, const std::string& exeDir,
                                    const std::string& dataHome) {
    ProgramFolders folders{absoluteHostPath(programDir), std::string(), false};
    if (programDir.empty()) {
        folders.program = absoluteHostPath(exeDir);
        if (!isDirectory(folders.program + "/gfx")) {
            folders.program = absoluteHostPath(dataHome + "/zaz/program");
            folders.perUser = true;
        }
    }
    std::string installedSkin = absoluteHostPath(exeDir + "/../share/zaz/gfx");
    if (!isDirectory(folders.program + "/gfx") && isDirectory(installedSkin))
        folders.skin = installedSkin;
    return folders;
}

bool openDevice(const DeviceOptions& options, std::string* error) {
    DeviceState& state = device();
    std::string root = options.rootDir;
    if (root.empty()) root = userDataHome() + "/zaz/device";
    root = absoluteHostPath(root);
    if (root.empty() || !makeDirs(root)) {
        if (error) *error = "cannot create the device root " + root;
        return false;
    }
    for (const char* folder : {"Windows", "My Documents", "Program Files", "Temp"}) {
        std::string path = root + "/" + folder;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create " + path;
            return false;
        }
    }
    char realRoot[PATH_MAX];
    // devicePathForHost compares this root as plain text with resolved host paths, so links in it
    // must be resolved here. The mounts' host folders are resolved there instead.
    if (realpath(root.c_str(), realRoot) != nullptr) root = realRoot;
    if (access(root.c_str(), W_OK) != 0) {
        if (error) *error = "the device root " + root + " is not writable";
        return false;
    }

    std::vector<DeviceMount> mounts;
    std::string pictures =
        absoluteHostPath(options.picturesDir.empty() ? userPicturesDir() : options.picturesDir);
    makeDirs(pictures);
    addMount(mounts, u"\\My Documents\\My Pictures", pictures, false);
    ProgramFolders program =
        chooseProgramFolders(options.programDir, programDirOfSelf(), userDataHome());
    // Only the per-user folder is created; a given program folder or the executable's own is left
    // as found.
    if (program.perUser && !makeDirs(program.program)) {
        if (error) *error = "cannot create the program folder " + program.program;
        return false;
    }
    addMount(mounts, u"\\Program Files\\ZAZ", program.program, false);
    if (!program.skin.empty()) addMount(mounts, u"\\Program Files\\ZAZ\\gfx", program.skin, false);
    if (!options.storageCardDir.empty()) {
        std::string card = absoluteHostPath(options.storageCardDir);
        struct stat st;
        // Unlike the root and the pictures folder, a missing card folder is an error and is not
        // created.
        if (stat(card.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (error) *error = "the storage card folder " + card + " does not exist";
            return false;
        }
        addMount(mounts, u"\\Storage Card", card, true);
    }
    addMount(mounts, u"\\Host", "/", false);
    // The order settles ties in devicePathForHost: of two mounts on the same host folder the first
    // is kept, which is the one with the longer device path.
    std::stable_sort(mounts.begin(), mounts.end(), [](const DeviceMount& a, const DeviceMount& b) {
        return a.devicePath.size() > b.devicePath.size();
    });

    // Each mount point is a folder in the root, so that listing its parent shows it. A card
    // folder left from an earlier run with a card goes when no card is given now.
    for (const DeviceMount& mount : mounts) {
        std::string relative = utf16ToUtf8(mount.devicePath);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        makeDirs(root + relative);
    }
    // rmdir removes only an empty folder, so files that were put there in the root stay.
    if (options.storageCardDir.empty()) rmdir((root + "/Storage Card").c_str());

    state.rootHost = root;
    state.mounts = std::move(mounts);
    state.open = true;
    seedPhoneRegistry();
    seedTodayRegistry();
    return true;
}

// Opens the device on first use. If that fails the answer is an empty string, and the next call
// tries again.
const std::string& deviceRootHost() {
    DeviceState& state = device();
    if (!state.open) {
        std::string ignored;
        openDevice(DeviceOptions{}, &ignored);
    }
    return state.rootHost;
}

const std::vector<DeviceMount>& deviceMounts() {
    deviceRootHost();
    return device().mounts;
}

// Success means the name could be translated, not that the entry exists. The mount answered points
// into the device's table, so it must not be kept across another openDevice.
bool hostPathFor(std::u16string_view devicePath, std::string* hostPath,
                 const DeviceMount** mountOut, bool lookUpLast) {
    if (devicePath.empty() || !isSeparator(devicePath[0])) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (devicePath.size() >= static_cast<size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const std::vector<DeviceMount>& mounts = deviceMounts();
    std::vector<std::u16string> parts;
    // The number of leading parts the current mount stands for. ".." cannot go above it: "\Storage
    // Card\.." still names the card's top folder.
    size_t floor = 0;
    const DeviceMount* mount = nullptr;
    for (std::u16string& part : splitDevicePath(devicePath)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (parts.size() > floor) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
        // Tested after every part, so a deeper mount takes over from an outer one. For "\My
        // Documents\My Pictures\a.jpg" the match comes at the second part, floor becomes 2, and
        // only a.jpg is appended to the mount's host folder.
        for (const DeviceMount& m : mounts) {
            if (mountMatches(m, parts)) {
                mount = &m;
                floor = parts.size();
                break;
            }
        }
    }
    std::string host = mount != nullptr ? mount->hostPath : device().rootHost;
    for (size_t i = floor; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        // Each part is looked up in the host folder found so far, which corrects case at every
        // level. With lookUpLast false the last part keeps the spelling given, even if an entry
        // differing only in case exists.
        std::string name =
            last && !lookUpLast ? utf16ToUtf8(parts[i]) : matchComponent(host, parts[i]);
        host = (host == "/" ? "" : host) + "/" + name;
    }
    if (hostPath) *hostPath = host;
    if (mountOut) *mountOut = mount;
    return true;
}

std::u16string devicePathForHost(const std::string& hostPathIn) {
    std::string hostPath = absoluteHostPath(hostPathIn);
    char resolved[PATH_MAX];
    // realpath fails for a path that does not exist; the lexical form is then used.
    if (realpath(hostPath.c_str(), resolved) != nullptr) hostPath = resolved;
    // The character after the base must be a slash, or "/home/ab" would count as inside "/home/a".
    // "/" holds everything and would fail that test.
    auto within = [&](const std::string& base) -> bool {
        if (base == "/") return true;
        return hostPath.compare(0, base.size(), base) == 0 &&
               (hostPath.size() == base.size() || hostPath[base.size()] == '/');
    };
    const std::string& root = deviceRootHost();
    std::u16string bestDevice;
    std::string bestHost;
    bool found = false;
    for (const DeviceMount& mount : deviceMounts()) {
        std::string base = mount.hostPath;
        char real[PATH_MAX];
        if (realpath(base.c_str(), real) != nullptr) base = real;
        // The longest host folder wins. The "\Host" mount on "/" holds every path, so it is the
        // answer only when nothing deeper fits.
        if (within(base) && (!found || base.size() > bestHost.size())) {
            bestDevice = mount.devicePath;
            bestHost = base;
            found = true;
        }
    }
    if (within(root) && (!found || root.size() > bestHost.size())) {
        bestDevice.clear();
        bestHost = root;
    }
    // The rest keeps its leading slash to join onto the device path. With base "/" the whole path
    // is kept: "/etc/x" becomes "\Host\etc\x".
    std::string rest = bestHost == "/" ? hostPath : hostPath.substr(bestHost.size());
    std::u16string device = bestDevice;
    for (char16_t c : utf8ToUtf16(rest)) device += c == u'/' ? u'\\' : c;
    // The device root itself leaves nothing, and becomes a single backslash. The next line drops a
    // trailing backslash, as when host "/" gives "\Host\".
    if (device.empty()) device.assign(1, u'\\');
    if (device.size() > 1 && device.back() == u'\\') device.pop_back();
    return device;
}
