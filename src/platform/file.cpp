/*
 * Carries out the device's file calls on host files. Paths go through resolve to a host path, and
 * handles go through fileOf to a FileObject that owns the host descriptors. CreateFileW is where
 * the two meet: it checks the disposition, opens the file, claims the share locks and only then
 * truncates and registers a handle. Most failures are reported through the thread's last error,
 * while _wfopen reports through errno. DeleteFileW probes the same share locks that CreateFileW
 * takes, and CopyFileW is built from the other calls.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/handle_table.h"
#include "platform/wide_string.h"

namespace {

// Share modes are kept as open-file-description read locks on bytes far beyond any real file
// length, so they hold between processes and between handles of one process alike. Every
// open handle holds, on a descriptor of its own opened for reading, read locks on the bytes
// of what it does and of what it refuses to share; a new open tests the bytes it conflicts
// with while it holds the file's flock, which makes the test and the claim one step.
constexpr off_t lockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
// Offsets from lockBase. Processes that share files meet on these bytes, so they must all use the
// same numbers.
enum LockByte : off_t { Reading = 1, Writing = 2, DenyRead = 3, DenyWrite = 4 };

// Sets a lock without waiting, trying again only when a signal interrupts. A read lock needs a
// descriptor open for reading.
bool lockByte(int fd, short type, LockByte byte) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = lockBase + byte;
    fl.l_len = 1;
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Asks whether a write lock could be placed, without placing it. A write lock conflicts with the
// read locks that open handles hold, so any holder shows up, except locks held through fd's own
// open file description. A failed query counts as not held.
bool byteHeldByOther(int fd, LockByte byte) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = lockBase + byte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Takes the share locks for a new handle; false when another open forbids it.
bool claimSharing(int fd, DWORD access, DWORD share) {
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return true; // no locks on this file system: no sharing rules
    }
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    // Each side's access is tested against the other's refusals, in both directions. If a first
    // handle reads and shares only reading, it holds Reading and DenyWrite: a second open for
    // writing meets DenyWrite and fails, and a second reader that shares nothing meets Reading and
    // fails too. A second reader that shares reading gets in.
    bool allowed = !(reads && byteHeldByOther(fd, DenyRead)) &&
                   !(writes && byteHeldByOther(fd, DenyWrite)) &&
                   !(!(share & FILE_SHARE_READ) && byteHeldByOther(fd, Reading)) &&
                   !(!(share & FILE_SHARE_WRITE) && byteHeldByOther(fd, Writing));
    // Read locks do not exclude each other, so several handles can hold the same byte at once, and
    // it stays held until the last of them closes.
    if (allowed) {
        if (reads) lockByte(fd, F_RDLCK, Reading);
        if (writes) lockByte(fd, F_RDLCK, Writing);
        if (!(share & FILE_SHARE_READ)) lockByte(fd, F_RDLCK, DenyRead);
        if (!(share & FILE_SHARE_WRITE)) lockByte(fd, F_RDLCK, DenyWrite);
    }
    // Ends only the short exclusive step. The byte locks taken above stay until the descriptor is
    // closed.
    flock(fd, LOCK_UN);
    return allowed;
}

// Owns both descriptors. Closing lockFd in the destructor is also what gives up the share locks,
// so neither descriptor may be duplicated or closed elsewhere.
struct FileObject : KernelObject {
    int fd = -1;
    int lockFd = -1; // holds the share locks; -1 when the file cannot be read
    bool canRead = false;
    bool canWrite = false;
    ~FileObject() override {
        if (fd >= 0) close(fd);
        if (lockFd >= 0) close(lockFd);
    }
};

// The shared pointer keeps the object and its descriptors alive for the whole call, even if
// another thread closes the handle meanwhile.
std::shared_ptr<FileObject> fileOf(HANDLE handle) {
    auto file = lookupHandleAs<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// Turns a device path into a host path. With lookUpLast false the last part is taken as written,
// which _wfopen uses for its first try.
bool resolve(LPCWSTR path, std::string* host, const DeviceMount** mount = nullptr,
             bool lookUpLast = true) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t n = 0;
    while (n < static_cast<size_t>(MAX_PATH) && path[n] != 0) ++n;
    // The scan stops at MAX_PATH, so an overlong or unterminated string is not read further. The
    // longest path accepted has MAX_PATH - 1 characters.
    if (n >= static_cast<size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return hostPathFor(std::u16string_view(path, n), host, mount, lookUpLast);
}

// Read-only means that no one may write: 0444 is read-only, while 0644 is not. Whether this
// process may write is left to the host call.
bool isReadOnlyMode(mode_t mode) {
    return (mode & 0222) == 0;
}

std::string lastComponent(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

} // namespace

FILETIME fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    // FILETIME counts steps of 100 ns from 1601, and 11644473600 is the number of seconds from
    // then to 1970. Unix time 0 gives 116444736000000000 ticks, stored as low 0xD53E8000 and high
    // 0x019DB1DE.
    uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL +
                     static_cast<uint64_t>(nanoseconds / 100);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD attributesOfHostEntry(const char* hostPath, const char* name, bool temporaryMount) {
    struct stat st;
    // Follows links, so a link shows its target's attributes, and a link to nothing is reported as
    // missing. The last error is left to the caller.
    if (stat(hostPath, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (name != nullptr && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (isReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (temporaryMount) attributes |= FILE_ATTRIBUTE_TEMPORARY;
    return attributes;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD,
                   HANDLE) {
    std::string host;
    if (!resolve(path, &host)) return INVALID_HANDLE_VALUE;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    bool exists = stat(host.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        // Saved now, because the stat of the parent folder below can overwrite errno.
        int err = errno;
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : errorFromErrno(err));
        // A missing folder on the way is a missing path, not a missing file.
        std::string parent = host.substr(0, host.rfind('/'));
        struct stat pst;
        if (err == ENOENT && !parent.empty() && stat(parent.c_str(), &pst) != 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        }
        return INVALID_HANDLE_VALUE;
    }
    bool writes = access & GENERIC_WRITE;
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // Checked here and not left to open, since a host user with full rights could write to the
    // file in spite of its mode. Truncating counts as a change even when write access was not
    // asked for.
    if (exists && (writes || truncates) && isReadOnlyMode(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool reads = access & GENERIC_READ;
    // A handle opened without any access is still opened for reading underneath, so its
    // share locks can be held.
    if (writes || truncates)
        flags |= reads ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    if (!exists) flags |= O_CREAT;
    // If another process makes the file after the stat above, O_EXCL lets open fail with EEXIST
    // instead of opening that file.
    if (disposition == CREATE_NEW) flags |= O_EXCL;
    int fd = open(host.c_str(), flags, 0644);
    if (fd < 0) {
        int err = errno;
        // A missing file was dealt with above or is being created, so ENOENT at this point means
        // that a folder on the way is missing.
        SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(err));
        if (err == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // A second descriptor, because fd may be write-only and read locks need one open for reading.
    // If this open fails, the handle works without share locks.
    int lockFd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0 && !claimSharing(lockFd, access, shareMode)) {
        close(lockFd);
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits until sharing is granted, which is why O_TRUNC is not among the flags: an
    // open refused with ERROR_SHARING_VIOLATION must leave the contents alone.
    if (exists && truncates && ftruncate(fd, 0) != 0) {
        SetLastError(errorFromErrno(errno));
        if (lockFd >= 0) close(lockFd);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->lockFd = lockFd;
    // Taken from the access asked for, not from the open flags. TRUNCATE_EXISTING with
    // GENERIC_READ opens O_RDWR for the truncation, yet WriteFile on the handle is still refused.
    file->canRead = reads;
    file->canWrite = writes;
    HANDLE handle = registerHandle(file);
    // CREATE_ALWAYS and OPEN_ALWAYS tell whether the file was there before.
    SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* bytesRead, void*) {
    if (bytesRead) *bytesRead = 0;
    auto file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // The host may return less than was asked, so reading goes on until the buffer is full or the
    // file ends. The end of the file is no error: the call answers TRUE with a short count, or 0.
    while (total < bytes) {
        ssize_t n = read(file->fd, out + total, bytes - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errorFromErrno(errno));
            if (bytesRead) *bytesRead = total;
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* bytesWritten, void*) {
    if (bytesWritten) *bytesWritten = 0;
    auto file = fileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    // Continues after partial writes. On failure the count still tells how much reached the file
    // before the error.
    while (total < bytes) {
        ssize_t n = write(file->fd, in + total, bytes - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errorFromErrno(errno));
            if (bytesWritten) *bytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = total;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    // Written data already lies with the host's file system; there is no buffer of ours.
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    auto file = fileOf(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        if (sizeHigh) *sizeHigh = 0;
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // The low half of a real size can equal INVALID_FILE_SIZE, so callers tell the two apart by
    // the last error. A file of 5368709120 bytes gives high 1 and low 0x40000000.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    auto file = fileOf(handle);
    if (!file) return INVALID_FILE_SIZE;
    // With a high half, the low half is taken as unsigned, so its top bit does not spill into the
    // upper 32: high 1 and low -1 make 0x1FFFFFFFF. Without one, distance keeps its sign, so -10
    // with FILE_END lands ten bytes before the end.
    int64_t offset = distanceHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(*distanceHigh) << 32) |
                                                static_cast<uint32_t>(distance))
                         : distance;
    // Any method other than FILE_CURRENT and FILE_END counts from the start of the file.
    int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
    off_t at = lseek(file->fd, offset, whence);
    if (at < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_SIZE;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at);
}

BOOL SetEndOfFile(HANDLE handle) {
    auto file = fileOf(handle);
    if (!file) return FALSE;
    // The current position becomes the length. A position past the end makes the file longer, and
    // the added part reads as zeros.
    off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (!file->canWrite || at < 0 || ftruncate(file->fd, at) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    auto file = fileOf(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) return FALSE;
    if (creation) *creation = fileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    if (lastAccess) *lastAccess = fileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (lastWrite) *lastWrite = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string host;
    const DeviceMount* mount = nullptr;
    if (!resolve(path, &host, &mount)) return INVALID_FILE_ATTRIBUTES;
    // Only the mount's own folder can be marked temporary; files and folders inside it are not.
    bool mountPoint = mount != nullptr && host == mount->hostPath;
    DWORD attributes = attributesOfHostEntry(host.c_str(), lastComponent(host).c_str(),
                                             mountPoint && mount->temporary);
    if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(errorFromErrno(errno));
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    std::string host;
    if (!resolve(path, &host)) return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    // Only the read-only attribute is stored; the others are accepted and ignored. Setting it
    // takes 0664 to 0444, and clearing it gives 0644, since only the owner's write bit comes back.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | 0200);
    if (chmod(host.c_str(), mode) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string host;
    if (!resolve(path, &host)) return FALSE;
    struct stat st;
    // lstat looks at a link itself, so a link whose target is gone can still be deleted. For links
    // the read-only test is skipped, as unlink removes the link and not the target.
    if (lstat(host.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errorFromErrno(errno));
        return FALSE;
    }
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && isReadOnlyMode(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A file that is open without delete sharing cannot go: the system refuses to delete
    // files that are in use.
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // This descriptor is new and holds no locks, so whatever is found belongs to an open
        // handle. A handle opened without read or write access holds neither byte and does not
        // block deletion.
        bool inUse = byteHeldByOther(fd, Reading) || byteHeldByOther(fd, Writing);
        close(fd);
        if (inUse) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (unlink(host.c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) {
    std::string from, to;
    if (!resolve(existing, &from) || !resolve(newName, &to)) return FALSE;
    struct stat st;
    if (stat(from.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // rename would silently replace an existing file, so a taken name is refused first.
    if (stat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
    HANDLE in =
        CreateFileW(existing, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return FALSE;
    // The target is shared with no one during the copy. Copying a file onto itself fails here with
    // ERROR_SHARING_VIOLATION where share locks work, because the source handle refuses writers,
    // and it fails before the truncation.
    HANDLE out = CreateFileW(newName, GENERIC_WRITE, 0, nullptr,
                             failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        CloseHandle(in);
        SetLastError(err);
        return FALSE;
    }
    unsigned char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!WriteFile(out, buffer, got, &put, nullptr) || put != got) {
            ok = false;
            break;
        }
    }
    // Kept before the handles are closed, since later calls may change the last error. Both must
    // be closed before DeleteFileW, which would otherwise find the target in use and leave the
    // partial copy behind.
    DWORD err = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) {
        DeleteFileW(newName);
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
    std::string host;
    if (!resolve(path, &host)) return FALSE;
    if (mkdir(host.c_str(), 0755) != 0) {
        // mkdir gives ENOENT when the parent is missing, hence a path error. A name already taken
        // becomes ERROR_ALREADY_EXISTS.
        int err = errno;
        SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(err));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string host;
    const DeviceMount* mount = nullptr;
    if (!resolve(path, &host, &mount)) return FALSE;
    // The device root and the mount points are fixed parts of the device and are refused even when
    // empty. Other folders must be empty, or rmdir fails.
    if (host == deviceRootHost() || (mount != nullptr && host == mount->hostPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rmdir(host.c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

FILE* _wfopen(LPCWSTR path, LPCWSTR mode) {
    std::string host;
    if (mode == nullptr || path == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    std::string narrowMode = utf16ToUtf8(mode);
    // Any of w, a or + means the file may be changed, so "r+" takes this branch too and is refused
    // for a read-only file.
    bool writes = narrowMode.find_first_of("wa+") != std::string::npos;
    struct stat st;
    if (writes) {
        if (!resolve(path, &host)) {
            errno = ENOENT;
            return nullptr;
        }
        if (stat(host.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return nullptr;
            }
            if (isReadOnlyMode(st.st_mode)) {
                errno = EACCES;
                return nullptr;
            }
        }
        return std::fopen(host.c_str(), narrowMode.c_str());
    }
    // Reading: the name as written first; only when that is not there is it looked up
    // without regard to case.
    if (!resolve(path, &host, nullptr, false)) {
        errno = ENOENT;
        return nullptr;
    }
    FILE* file = std::fopen(host.c_str(), narrowMode.c_str());
    // The second lookup runs only when the exact name is missing; other failures, such as a denied
    // permission, are returned as they are.
    if (file == nullptr && errno == ENOENT && resolve(path, &host)) {
        file = std::fopen(host.c_str(), narrowMode.c_str());
    }
    // A folder opens for reading on the host, but is no file on the device.
    if (file != nullptr && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}
