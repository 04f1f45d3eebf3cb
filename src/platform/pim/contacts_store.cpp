/*
 * Turns the device's contact folder into numbered entries and moves single cards between disk and
 * memory. A listing or a lookup scans the folder and numbers the files first, and only then reads
 * cards, so a number does not depend on which cards can be read. Reading goes from file name to
 * host path to bytes to parsed card; writing goes from card to text and ends in an atomic replace.
 * No list is kept between calls: the folder is scanned again for each one. Failures are told in
 * two ways, through the system error code and through VCardError.
 */
#include "platform/pim/contacts_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/wide_string.h"

const char16_t* const contactsFolder = u"\\My Documents\\Contacts";

namespace {

std::u16string devicePathOf(std::u16string_view fileName) {
    std::u16string path(contactsFolder);
    path += u'\\';
    path += fileName;
    return path;
}

bool hostPathOf(std::u16string_view fileName, std::string& host) {
    // A separator could lead to another folder and an empty name would mean the folder itself, so
    // both are refused before a path is built.
    if (fileName.empty() || fileName.find_first_of(u"\\/") != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (!hostPathFor(devicePathOf(fileName), &host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool failWithErrno() {
    SetLastError(errorFromErrno(errno));
    return false;
}

// One write may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest; a call interrupted by a signal is repeated. On false, errno still holds the cause for the
// caller.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Two kinds of failure are kept apart: a system failure leaves error at None and sets the last
// error, while a file over the limit gives TooLarge and does not set the last error. Callers have
// to look at error first.
bool readWholeFile(const std::string& host, std::string& bytes, VCardError& error) {
    error = VCardError::None;
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failWithErrno();
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) SetLastError(ERROR_FILE_NOT_FOUND);
    if (ok && static_cast<uint64_t>(st.st_size) > maxVCardBytes) {
        error = VCardError::TooLarge;
        ok = false;
    }
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = failWithErrno();
        if (n <= 0) break;
        // Counted as it is read: the file may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > maxVCardBytes) {
            error = VCardError::TooLarge;
            ok = false;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

struct FoundFile {
    std::u16string name;
    uint32_t oid = 0;
};

bool contactFiles(std::vector<FoundFile>& files) {
    files.clear();
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(devicePathOf(u"*.vcf").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return true; // no folder or no cards
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back({data.cFileName, 0});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    // Numbers are handed out in name order, so the first of two colliding names keeps its own.
    std::vector<uint32_t> taken;
    taken.reserve(files.size());
    for (FoundFile& f : files) {
        uint32_t oid = contactOidOfFileName(f.name);
        // If two names both hash to 7, the first keeps 7 and the second gets 8; a third whose own
        // hash is 8 then moves on to 9. After 0xFFFFFFFF the search goes on at 1, because 0 is not
        // used as a number.
        while (std::find(taken.begin(), taken.end(), oid) != taken.end())
            oid = oid + 1 == 0 ? 1 : oid + 1;
        taken.push_back(oid);
        f.oid = oid;
    }
    return true;
}

// Cuts four characters without looking at them, which suits names found by the "*.vcf" search:
// "Ann.vcf" becomes "Ann". A bare ".vcf" is returned whole, so the result is not empty.
std::u16string withoutExtension(const std::u16string& fileName) {
    return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
}

// The contact of a file whose card can be read.
bool readEntry(const FoundFile& file, ContactEntry& entry) {
    VCard card;
    if (!readContactCard(file.name, card)) return false;
    entry.oid = file.oid;
    entry.fileName = file.name;
    entry.name = vcardDisplayName(card);
    if (entry.name.empty()) entry.name = withoutExtension(file.name);
    return true;
}

} // namespace

uint32_t contactOidOfFileName(std::u16string_view fileName) {
    uint32_t hash = 2166136261u;
    for (char16_t c : fileName) {
        const char16_t lower = wideToLower(c);
        // Both bytes are mixed in even when the high one is 0: "A" becomes U+0061 and feeds 0x61,
        // then 0x00, whose step still multiplies. Changing this, or the lower-casing, would give
        // existing contacts other numbers.
        for (uint32_t byte :
             {static_cast<uint32_t>(lower & 0xFF), static_cast<uint32_t>(lower >> 8)}) {
            hash ^= byte;
            hash *= 16777619u;
        }
    }
    return hash == 0 ? 1 : hash;
}

bool listContacts(std::vector<ContactEntry>& contacts) {
    try {
        contacts.clear();
        std::vector<FoundFile> files;
        if (!contactFiles(files)) return false;
        for (const FoundFile& f : files) {
            ContactEntry entry;
            if (readEntry(f, entry)) contacts.push_back(std::move(entry));
        }
        std::stable_sort(contacts.begin(), contacts.end(),
                         [](const ContactEntry& a, const ContactEntry& b) {
                             int order = wideCompareNoCase(a.name, b.name);
                             if (order == 0) order = wideCompareNoCase(a.fileName, b.fileName);
                             return order < 0;
                         });
        return true;
    } catch (const std::exception&) {
        // A list cut short by an exception is dropped, so false does not come with half the
        // contacts.
        contacts.clear();
        return false;
    }
}

bool findContact(uint32_t oid, ContactEntry& contact) {
    // The numbers come from the names alone: only the one card is read.
    try {
        std::vector<FoundFile> files;
        if (!contactFiles(files)) return false;
        for (const FoundFile& f : files) {
            // Numbers are distinct within one scan, so the first match is the only one; if its
            // card cannot be read, the lookup fails.
            if (f.oid != oid) continue;
            return readEntry(f, contact);
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool readContactCard(std::u16string_view fileName, VCard& card, VCardError* error) {
    VCardError why = VCardError::None;
    bool ok = false;
    try {
        std::string host, bytes;
        // Each step runs only when the one before it succeeded, so why describes the step that
        // stopped the chain.
        ok = hostPathOf(fileName, host) && readWholeFile(host, bytes, why) &&
             parseVCard(bytes, card, &why);
    } catch (const std::exception&) {
        why = VCardError::OutOfMemory;
        ok = false;
    }
    if (error != nullptr) *error = why;
    return ok;
}

bool writeContactCard(std::u16string_view fileName, const VCard& card) {
    try {
        std::string host, text;
        if (!hostPathOf(fileName, host)) return false;
        if (!vcardText(card, text)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        if (text.size() > maxVCardBytes) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        return replaceFileAtomically(host, text);
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool replaceFileAtomically(const std::string& hostPath, std::string_view bytes) {
    try {
        const size_t slash = hostPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash);
        const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
        // The temporary file sits in the same folder because a rename cannot cross file systems.
        // Its name does not end in ".vcf", so one left behind by a crash is not listed as a
        // contact.
        std::string temporary = folder + "/." + name + ".XXXXXX";
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return failWithErrno();
        struct stat old;
        // mkostemp creates the file for its owner only; without this step a replaced file would
        // lose its wider permissions.
        if (stat(hostPath.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
        if (!writeAll(fd, bytes) || fsync(fd) != 0) {
            // close and unlink may change errno, so the first cause is saved and put back before
            // it is translated.
            const int err = errno;
            close(fd);
            unlink(temporary.c_str());
            errno = err;
            return failWithErrno();
        }
        if (close(fd) != 0 || rename(temporary.c_str(), hostPath.c_str()) != 0) {
            const int err = errno;
            unlink(temporary.c_str());
            errno = err;
            return failWithErrno();
        }
        // The rename itself reaches the disk with the folder.
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return true;
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}
