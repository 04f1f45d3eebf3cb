/*
 * Lets processes of one user find each other's top-level windows and send them short records. A
 * claimed window has a datagram socket file named after its number, and a symbolic link named
 * after its class and title points to that file. Names are claimed, found and released under a
 * lock file in the same folder. Whether a window lives is learned by connecting to its socket, so
 * entries left by ended processes can be told apart and removed. Records leave through stationSend
 * and arrive through stationReceive, which drops those of other users.
 */
#include "platform/window/window_station.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/wide_string.h"
#include "platform/window/window.h"

// A process id shifted left by 20 bits outgrows 32 bits quickly: 5000 << 20 is 5242880000.
static_assert(sizeof(uintptr_t) == 8, "window numbers need 64-bit handles");

namespace {

// Stays below the 255 bytes Linux file systems commonly allow for a name. An escaped character
// takes five, so 40 of them already reach 200.
constexpr size_t longestName = 200;  // escaped names beyond this are hashed
constexpr int sendPatienceMs = 1000; // how long a full queue is waited for

// Low byte first whatever the host's byte order: 0x1234 in 4 bytes becomes 34 12 00 00.
void putLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t getLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// 64-bit FNV-1a. hash is the starting value; stationNameFor passes another one to get a second,
// different hash.
uint64_t fnv1a(const void* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Pads with zeros up to minDigits: hex(0xa, 4) is "000a". Socket names use the unpadded form.
std::string hex(uint64_t value, int minDigits = 1) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", minDigits, static_cast<unsigned long long>(value));
    return text;
}

// The problem with a folder is said once per folder.
void complainOnce(const std::string& folder, const char* what) {
    static std::mutex lock;
    static std::set<std::string>* told = new std::set<std::string>();
    std::lock_guard<std::mutex> guard(lock);
    // The set is keyed by folder alone, so a later problem of another kind with the same folder
    // stays silent too.
    if (!told->insert(folder).second) return;
    std::fprintf(stderr, "window station %s: %s; windows of other programs cannot be reached\n",
                 folder.c_str(), what);
}

// Makes the folder when missing (when make is set) and checks that it is this user's own,
// private folder.
bool ensurePrivateFolder(const std::string& path, bool make) {
    // EEXIST is no failure: the folder may be an old one or just made by another process, and its
    // owner is checked below either way.
    if (make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        complainOnce(path, std::strerror(errno));
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link as the last component, and O_DIRECTORY anything else that
    // is not a folder. The checks and fchmod then work on the descriptor, so they concern the
    // folder opened here even if the path changes meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Without make, a missing folder just means that no window has been claimed yet, so it is
        // not complained about.
        if (make || errno != ENOENT) complainOnce(path, "not a folder");
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    // A folder of this user with another mode is set to 0700 rather than refused.
    if (!ok) {
        complainOnce(path, "not a folder of this user");
    } else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        complainOnce(path, "its mode cannot be set to 0700");
        ok = false;
    }
    close(fd);
    return ok;
}

// Strictly smaller, to leave room for the terminating zero: Linux has 108 bytes in sun_path, so
// 107 characters fit.
bool fitsSocketAddress(const std::string& path) {
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

// The copy is not bounded here. The path must have passed fitsSocketAddress or lie in a folder
// from stationFolder, which checks the longest socket name.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Close-on-exec matters for the bound sockets: a child program that inherited one would keep it
// open, and the window would look alive after its process ended.
int newSocket() {
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Whether some process binds the socket at path. Unknown for errors that say nothing about
// it (permissions, resources): such an entry is neither used nor removed.
enum class Liveness { Alive, Gone, Unknown };

// Connecting a datagram socket sends nothing, so the window's queue is not touched. A socket file
// whose process has ended answers ECONNREFUSED.
Liveness probe(const std::string& path) {
    if (!fitsSocketAddress(path)) return Liveness::Unknown;
    int fd = newSocket();
    if (fd < 0) return Liveness::Unknown;
    sockaddr_un address = addressOf(path);
    int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Saved before close, which may overwrite errno.
    int err = errno;
    close(fd);
    if (result == 0) return Liveness::Alive;
    return err == ECONNREFUSED || err == ENOENT || err == ENOTSOCK ? Liveness::Gone
                                                                   : Liveness::Unknown;
}

// The station's lock, held while names are claimed, looked up or removed.
class StationLock {
  public:
    // Waits until the lock is free. When the file cannot be opened or locked, held() is false. An
    // flock lock belongs to the opened file and each StationLock opens its own, so it also keeps
    // out other threads of this process, and a second one taken while the first is held would wait
    // for ever.
    explicit StationLock(const std::string& folder) {
        std::string path = folder + "/station.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    close(fd_);
                    fd_ = -1;
                    break;
                }
            }
        }
    }
    // The lock file stays in the folder. If it were deleted, one process could hold the lock on
    // the old file while another locks a new one.
    ~StationLock() {
        if (fd_ >= 0) close(fd_); // closing releases the lock
    }
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A socket file name of the station ("h" and hex digits), the only thing a name may link to.
bool parseSocketName(const std::string& name, uintptr_t* window) {
    // The longest name is 'h' and the 16 digits of a 64-bit number, 17 characters.
    if (name.size() < 2 || name.size() > 17 || name[0] != 'h') return false;
    uint64_t value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    // Accepts just the spelling that socketName writes: "h0a1" parses to 0xa1, whose digits are
    // "a1", and is refused. One window thus has one file name.
    if (!isWindowNumber(value) || hex(value) != name.substr(1)) return false;
    *window = value;
    return true;
}

std::string socketName(uintptr_t window) {
    return "h" + hex(window);
}

// Where the name links to, when it links to a socket name of the station.
bool readNameLink(const std::string& namePath, std::string* target, uintptr_t* window) {
    // Leaves a byte for the terminating zero, which readlink does not write. A target cut off at
    // 63 characters is longer than a socket name can be, so parseSocketName refuses it.
    char buffer[64];
    ssize_t length = readlink(namePath.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return false;
    buffer[length] = '\0';
    *target = buffer;
    return parseSocketName(*target, window);
}

// Removes a name whose window is gone (or that is not a link to a socket name at all), and
// the dead socket it links to. Answers whether the name is free now. Under the lock.
bool clearStaleName(const std::string& folder, const std::string& namePath) {
    std::string target;
    uintptr_t window = 0;
    bool isLink = readNameLink(namePath, &target, &window);
    if (isLink) {
        Liveness state = probe(folder + "/" + target);
        // Unknown keeps the name just as Alive does; it is given up only when the socket is shown
        // to be dead.
        if (state != Liveness::Gone) return false;
        // The socket goes first. Should removing the name fail, it links to a missing file, which
        // probe reports as gone next time.
        unlink((folder + "/" + target).c_str());
    } else {
        struct stat info {};
        // A name that does not exist is free already. Something else in its place, such as a plain
        // file, goes on to the unlink below.
        if (lstat(namePath.c_str(), &info) != 0) return errno == ENOENT;
    }
    return unlink(namePath.c_str()) == 0 || errno == ENOENT;
}

// Turns any text into part of a file name: "My App" becomes "My%0020App". '/', '%' and '.' are
// escaped too, so the '.' that stationNameFor puts between class and title stays the only one, and
// different pairs get different names.
void escapeInto(std::string* out, std::u16string_view text) {
    for (char16_t c : text) {
        bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                     (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (plain) {
            out->push_back(static_cast<char>(c));
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "%%%04X", static_cast<unsigned>(c));
            out->append(code);
        }
    }
}

// The station folder of the current device; empty when it cannot be had, or, unless make is
// set, when it does not exist yet (then no window of any process is in it).
std::string stationFolder(bool make) {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        base = std::string(runtime) + "/zaz-station";
    } else {
        base = "/tmp/zaz-" + std::to_string(geteuid());
    }
    const std::string& root = deviceRootHost();
    // Each device root gets its own folder, so programs with different roots do not meet. Hashing
    // brings the root to 16 digits whatever its length, which keeps socket paths short.
    std::string folder = base + "/" + hex(fnv1a(root.data(), root.size()), 16);
    // The longest socket path must fit a socket address.
    if (!fitsSocketAddress(folder + "/" + socketName(~uintptr_t{0}))) {
        complainOnce(folder, "its path is too long for a socket address");
        return "";
    }
    // base comes first because mkdir does not create missing parents.
    if (!ensurePrivateFolder(base, make) || !ensurePrivateFolder(folder, make)) return "";
    return folder;
}

} // namespace

// Written field by field, so struct padding and byte order stay out of the format.
// decodeStationRecord must use the same offsets.
void encodeStationRecord(const StationRecord& record, uint8_t out[stationRecordBytes]) {
    putLittle(out + 0, stationRecordMagic, 4);
    putLittle(out + 4, static_cast<uint32_t>(record.kind), 4);
    putLittle(out + 8, record.message, 4);
    putLittle(out + 12, record.senderPid, 4);
    putLittle(out + 16, record.wParam, 8);
    putLittle(out + 24, record.lParam, 8);
}

bool decodeStationRecord(const uint8_t* bytes, size_t size, StationRecord* record) {
    if (bytes == nullptr || size != stationRecordBytes) return false;
    if (getLittle(bytes, 4) != stationRecordMagic) return false;
    uint64_t kind = getLittle(bytes + 4, 4);
    // Kinds above Foreground are refused, so a new kind with a higher number needs this bound
    // raised. record is not written until every check has passed.
    if (kind > static_cast<uint32_t>(StationRecordKind::Foreground)) return false;
    record->kind = static_cast<StationRecordKind>(kind);
    record->message = static_cast<UINT>(getLittle(bytes + 8, 4));
    record->senderPid = static_cast<uint32_t>(getLittle(bytes + 12, 4));
    record->wParam = getLittle(bytes + 16, 8);
    record->lParam = getLittle(bytes + 24, 8);
    return true;
}

std::string windowStationFolder() {
    return stationFolder(true);
}

std::string stationNameFor(std::u16string_view className, std::u16string_view title) {
    // Upper-cased because classes compare without regard to case, while the title is kept because
    // titles compare exactly. Class "Main" with title "My App" gives "wMAIN.My%0020App".
    std::u16string upperClass = wideUpper(className);
    std::string name = "w";
    escapeInto(&name, upperClass);
    name.push_back('.');
    escapeInto(&name, title);
    if (name.size() <= longestName) return name;
    // Two hashes over class and title, one forwards with a terminator between them, one
    // backwards from another start.
    std::u16string both = upperClass + u'\0' + std::u16string(title);
    std::u16string reversed(both.rbegin(), both.rend());
    uint64_t first = fnv1a(both.data(), both.size() * sizeof(char16_t));
    uint64_t second =
        fnv1a(reversed.data(), reversed.size() * sizeof(char16_t), 0x84222325cbf29ce4ull);
    // '#' cannot occur in an escaped name, so a hashed name does not coincide with a spelled-out
    // one.
    return "w#" + hex(first, 16) + hex(second, 16);
}

std::string stationSocketPath(uintptr_t window) {
    if (!isWindowNumber(window)) return "";
    std::string folder = stationFolder(false);
    if (folder.empty()) return "";
    return folder + "/" + socketName(window);
}

bool stationClaim(uintptr_t window, std::u16string_view className, std::u16string_view title,
                  StationBinding* binding, DWORD* error) {
    *binding = StationBinding();
    std::string folder = windowStationFolder();
    // Without a usable station the window is created all the same, with an empty binding; other
    // processes just cannot find it.
    if (folder.empty()) return true;
    StationLock lock(folder);
    if (!lock.held()) {
        complainOnce(folder, "its lock file cannot be used");
        return true;
    }
    std::string socketPath = folder + "/" + socketName(window);
    std::string namePath = folder + "/" + stationNameFor(className, title);

    int fd = newSocket();
    if (fd < 0) {
        *error = errorFromErrno(errno);
        return false;
    }
    int on = 1;
    // Makes the kernel attach the sender's credentials, without which stationReceive refuses a
    // datagram. Set before bind, so that none can arrive without them.
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    sockaddr_un address = addressOf(socketPath);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE && probe(socketPath) == Liveness::Gone) {
        // Left behind by an earlier process that had the same id.
        unlink(socketPath.c_str());
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0) {
        *error = errno == EADDRINUSE ? ERROR_ALREADY_EXISTS : errorFromErrno(errno);
        close(fd);
        return false;
    }
    std::string target = socketName(window);
    // symlink fails with EEXIST when the name is taken, so making the link is itself the claim.
    // The socket is already bound, so the name leads to a live window from the start.
    bool linked = symlink(target.c_str(), namePath.c_str()) == 0;
    if (!linked && errno == EEXIST && clearStaleName(folder, namePath)) {
        linked = symlink(target.c_str(), namePath.c_str()) == 0;
    }
    if (!linked) {
        *error = errno == EEXIST ? ERROR_ALREADY_EXISTS : errorFromErrno(errno);
        close(fd);
        // Takes back the bind, so that a refused window leaves no socket file behind.
        unlink(socketPath.c_str());
        return false;
    }
    binding->fd = fd;
    binding->socketPath = socketPath;
    binding->namePath = namePath;
    return true;
}

void stationRelease(StationBinding* binding) {
    // A window without a claim, such as a child window, has nothing to release.
    if (binding->fd < 0) return;
    std::string folder = binding->socketPath.substr(0, binding->socketPath.rfind('/'));
    {
        StationLock lock(folder);
        std::string target;
        uintptr_t window = 0;
        std::string own = binding->socketPath.substr(folder.size() + 1);
        // Checked first, so that a name which by now links to another window's socket is left
        // alone.
        if (readNameLink(binding->namePath, &target, &window) && target == own)
            unlink(binding->namePath.c_str());
        unlink(binding->socketPath.c_str());
    }
    // Closed after the files are removed: as long as the socket is open, probe finds it alive and
    // the entry is not taken for a stale one.
    close(binding->fd);
    *binding = StationBinding();
}

uintptr_t stationFind(std::u16string_view className, std::u16string_view title) {
    std::string folder = stationFolder(false);
    if (folder.empty()) return 0;
    std::string namePath = folder + "/" + stationNameFor(className, title);
    StationLock lock(folder);
    if (!lock.held()) return 0;
    std::string target;
    uintptr_t window = 0;
    if (readNameLink(namePath, &target, &window) &&
        probe(folder + "/" + target) == Liveness::Alive) {
        return window;
    }
    // Reached for a missing name, a dead window or an unknown state. clearStaleName tells them
    // apart, so a search also tidies up what ended processes left.
    clearStaleName(folder, namePath);
    return 0;
}

bool stationAlive(uintptr_t window) {
    std::string path = stationSocketPath(window);
    return !path.empty() && probe(path) == Liveness::Alive;
}

bool stationSend(uintptr_t window, const StationRecord& record) {
    std::string path = stationSocketPath(window);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    int fd = newSocket();
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return false;
    }
    sockaddr_un address = addressOf(path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            // The window's process is gone without removing its socket.
            std::string folder = path.substr(0, path.rfind('/'));
            StationLock lock(folder);
            // Probed again under the lock, because a new process may have bound the same path
            // since the connect failed.
            if (lock.held() && probe(path) == Liveness::Gone) unlink(path.c_str());
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    uint8_t bytes[stationRecordBytes];
    encodeStationRecord(record, bytes);
    // One deadline for the whole call, so repeated wake-ups without a successful send do not
    // stretch the wait beyond about a second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sendPatienceMs);
    for (;;) {
        ssize_t sent = send(fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(sizeof bytes)) break;
        int err = errno;
        if (sent < 0 && err == EINTR) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Only a full queue with time left goes on to wait. A queue still full at the deadline
        // gives ERROR_TIMEOUT, another send error ERROR_INVALID_WINDOW_HANDLE.
        if (sent >= 0 || (err != EAGAIN && err != EWOULDBLOCK) || left <= 0) {
            close(fd);
            SetLastError(sent < 0 && err != EAGAIN && err != EWOULDBLOCK
                             ? ERROR_INVALID_WINDOW_HANDLE
                             : ERROR_TIMEOUT);
            return false;
        }
        // The receiver's queue is full: wait until it takes datagrams again.
        pollfd waiting{fd, POLLOUT, 0};
        // The result is not needed, as the next send shows whether there is room.
        poll(&waiting, 1, static_cast<int>(left));
    }
    close(fd);
    return true;
}

void stationBroadcast(UINT message, WPARAM wParam, LPARAM lParam) {
    std::string folder = stationFolder(false);
    if (folder.empty()) return;
    // Collected first and sent to after closedir, since stationSend can remove dead sockets from
    // this folder and may wait about a second for each window.
    std::vector<uintptr_t> windows;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            uintptr_t window = 0;
            // Name links begin with 'w' and the lock file with 's', so parseSocketName lets
            // through just the socket files.
            if (parseSocketName(entry->d_name, &window) &&
                windowOwnerPid(window) != static_cast<uint64_t>(getpid())) {
                windows.push_back(window);
            }
        }
        closedir(dir);
    }
    StationRecord record;
    record.message = message;
    record.senderPid = static_cast<uint32_t>(getpid());
    record.wParam = wParam;
    record.lParam = static_cast<uint64_t>(lParam);
    // A window that cannot be reached does not stop the others, and the caller's last error is put
    // back afterwards.
    DWORD saved = GetLastError();
    for (uintptr_t window : windows) stationSend(window, record);
    SetLastError(saved);
}

bool stationReceive(int fd, StationRecord* record) {
    if (fd < 0) return false;
    // Goes past refused datagrams to the next one, so a bad record does not hide a good one behind
    // it. Ends with false when the queue is empty (EAGAIN) or recvmsg fails otherwise.
    for (;;) {
        uint8_t bytes[stationRecordBytes * 2];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{bytes, sizeof bytes};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // MSG_TRUNC: the result is the datagram's real size, so an oversized one is seen.
        ssize_t size = recvmsg(fd, &header, MSG_DONTWAIT | MSG_TRUNC);
        if (size < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Stays false when no credentials came along. The uid is the one delivered with the
        // control data, not something read from the record.
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                sameUser = credentials.uid == geteuid();
            }
        }
        if (sameUser && decodeStationRecord(bytes, static_cast<size_t>(size), record)) return true;
        // Refused: the wrong size or magic, an unknown kind, or another user. Take the next.
    }
}
