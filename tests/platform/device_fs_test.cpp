/*
 * Drives the Windows-style file calls against a temporary device and checks the outcome on the
 * host side as well, since device files are ordinary host files underneath. A TestDevice has to be
 * alive while device paths are used; given true, it also mounts a storage card. Files are planted
 * with writeHostFile or through the device calls, then looked up by device path, listed, or read
 * back with readHostFile. The mapping is tested in both directions, hostPathFor one way and
 * devicePathForHost the other. Error codes are read straight after the failing call, before
 * another call can replace them.
 */
#include "platform/device_fs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/find_file.h"
#include "platform/handle_table.h"
#include "platform/wide_string.h"
#include "test_device.h"

namespace {

// Returns the names in search order. A failed search gives an empty list, so a caller cannot tell
// a missing folder from one without matches.
std::vector<std::u16string> listNames(const char16_t* pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled data with the first match, so the name is stored before
    // FindNextFileW overwrites it.
    do names.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

// Reads the attributes out of a folder listing instead of asking for the path directly, so the
// tests cover what a search reports. The name is compared with its exact case, and
// INVALID_FILE_ATTRIBUTES means that the search failed or the name was not listed.
DWORD attributesOf(const char16_t* folderPattern, const std::u16string& name) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(folderPattern, &data);
    if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    DWORD found = INVALID_FILE_ATTRIBUTES;
    do {
        if (name == data.cFileName) found = data.dwFileAttributes;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

} // namespace

TEST(DeviceFileSystem, FirstStartMakesTheStandardFolders) {
    TestDevice device;
    for (const char* folder : {"Windows", "My Documents", "Program Files", "Temp"}) {
        struct stat st;
        EXPECT_EQ(stat((device.root() + "/" + folder).c_str(), &st), 0) << folder;
    }
    // Host is expected in the listing although the loop above does not look for it on disk: it is
    // the device's name for the host's own file tree.
    std::vector<std::u16string> root = listNames(u"\\*");
    for (const char16_t* name : {u"Host", u"My Documents", u"Program Files", u"Temp", u"Windows"}) {
        EXPECT_NE(std::find(root.begin(), root.end(), name), root.end());
    }
}

// Each case is a device path and the host path it must become. Matching ignores case, but the
// result carries the spelling stored on disk: "holiday\beach.jpg" gives "Holiday/Beach.JPG".
// Slashes work in either direction, and doubled separators and "." drop out. A last name that does
// not exist yet, such as "new file.txt", still resolves, which creating a file depends on.
TEST(DeviceFileSystem, PathsResolveWithoutCaseAndNeverLeaveTheirMount) {
    TestDevice device(true);
    writeHostFile(device.pictures() + "/Holiday/Beach.JPG", "x");
    writeHostFile(device.card() + "/DCIM/a.jpg", "y");
    writeHostFile(device.root() + "/Temp/t.txt", "z");
    struct Case {
        const char16_t* devicePath;
        std::string expectedHost;
    } cases[] = {
        {u"\\my documents\\MY PICTURES\\holiday\\beach.jpg",
         device.pictures() + "/Holiday/Beach.JPG"},
        {u"/My Documents/My Pictures/Holiday/Beach.JPG", device.pictures() + "/Holiday/Beach.JPG"},
        {u"\\Storage Card\\dcim\\A.JPG", device.card() + "/DCIM/a.jpg"},
        // ".." stops at the top of a mount and at the root.
        {u"\\Storage Card\\..\\..\\DCIM\\a.jpg", device.card() + "/DCIM/a.jpg"},
        {u"\\My Documents\\My Pictures\\..\\..\\..\\Holiday", device.pictures() + "/Holiday"},
        {u"\\..\\..\\Temp\\.\\t.txt", device.root() + "/Temp/t.txt"},
        {u"\\Temp\\..\\Temp\\\\t.txt", device.root() + "/Temp/t.txt"},
        {u"\\Host\\..\\..\\etc", "/etc"},
        {u"\\", device.root()},
        {u"\\Temp\\new file.txt", device.root() + "/Temp/new file.txt"},
    };
    for (const Case& c : cases) {
        std::string host;
        // An assertion, because after a failed call host would hold nothing worth comparing.
        ASSERT_TRUE(hostPathFor(c.devicePath, &host)) << utf16ToUtf8(c.devicePath);
        EXPECT_EQ(host, c.expectedHost) << utf16ToUtf8(c.devicePath);
    }
}

TEST(DeviceFileSystem, RefusesRelativeAndOverlongPaths) {
    TestDevice device;
    std::string host;
    EXPECT_FALSE(hostPathFor(u"Temp\\a.txt", &host));
    EXPECT_FALSE(hostPathFor(u"", &host));
    // The prefix "\Temp\" is 6 characters, so 6 + 254 = 260. With its terminating zero that would
    // need 261 places, one more than the Windows limit of 260.
    std::u16string longPath = u"\\Temp\\" + std::u16string(254, u'a'); // 260 characters
    EXPECT_FALSE(hostPathFor(longPath, &host));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(CreateFileW(longPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // An unterminated buffer of more than 260 characters is not read past its limit.
    std::vector<char16_t> unterminated(400, u'b');
    // The leading backslash makes the path absolute, so the refusal cannot come from the rule
    // against relative paths.
    unterminated[0] = u'\\';
    EXPECT_EQ(GetFileAttributesW(unterminated.data()), INVALID_FILE_ATTRIBUTES);
    // 6 + 253 = 259 characters plus the terminator fill the limit exactly, so this is the longest
    // path that is accepted.
    std::u16string fits = u"\\Temp\\" + std::u16string(253, u'a'); // 259 characters
    HANDLE file = CreateFileW(fits.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST(DeviceFileSystem, AttributesShowHiddenReadOnlyAndCards) {
    TestDevice device(true);
    writeHostFile(device.pictures() + "/.secret/x.jpg", "x");
    writeHostFile(device.pictures() + "/open/y.jpg", "y");
    writeHostFile(device.pictures() + "/locked.jpg", "z");
    // Mode 0444 takes away the write permission for everybody, which the device shows as the
    // read-only attribute.
    chmod((device.pictures() + "/locked.jpg").c_str(), 0444);

    const char16_t* pictures = u"\\My Documents\\My Pictures\\*";
    // The leading dot in the host name is what makes the folder hidden. EXPECT_EQ compares the
    // whole attribute word, so an extra flag would fail too.
    EXPECT_EQ(attributesOf(pictures, u".secret"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(attributesOf(pictures, u"open"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(attributesOf(pictures, u"locked.jpg") & FILE_ATTRIBUTE_READONLY);
    // The temporary flag on a folder tells a storage card from a plain folder such as Temp, and a
    // listing and a direct query must agree on it.
    EXPECT_EQ(attributesOf(u"\\*.*", u"Storage Card"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
    EXPECT_EQ(attributesOf(u"\\*.*", u"Temp"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"\\storage card"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);

    // A read-only file cannot be deleted or opened for writing, and stays as it was.
    const char16_t* locked = u"\\My Documents\\My Pictures\\locked.jpg";
    EXPECT_FALSE(DeleteFileW(locked));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileW(locked, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS empties a file it opens, so finding "z" proves that the refusal came before
    // any truncation.
    EXPECT_EQ(readHostFile(device.pictures() + "/locked.jpg"), "z");
}

TEST(DeviceFileSystem, NoCardMeansNoTemporaryFolderInTheRoot) {
    { TestDevice withCard(true); }
    // The device with a card was destroyed at the closing brace above, so this also shows that its
    // card mount does not outlast it.
    TestDevice device(false);
    EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), INVALID_FILE_ATTRIBUTES);
}

// Matching ignores case and covers the whole name. "*.*" also accepts names without a dot, "*."
// accepts just those, and "?" stands for exactly one character, so "?.jpg" does not match
// "ab.jpg".
TEST(DeviceFileSystem, WildcardsFollowTheSystemsRules) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    } cases[] = {
        {u"*", u"a.jpg", true},     {u"*.*", u"a.jpg", true},     {u"*.*", u"README", true},
        {u"*.jpg", u"A.JPG", true}, {u"*.jpg", u"a.jpeg", false}, {u"?.jpg", u"ab.jpg", false},
        {u"a?c", u"abc", true},     {u"*.", u"README", true},     {u"*.", u"a.jpg", false},
        {u"x*", u"abc", false},     {u"abc", u"ABC", true},       {u"*b*", u"abc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches)
            << utf16ToUtf8(c.pattern) << " " << utf16ToUtf8(c.name);
    }
}

TEST(DeviceFileSystem, FindFirstFileErrors) {
    TestDevice device;
    WIN32_FIND_DATAW data;
    // The two errors differ in what is missing: the folder itself here, and a matching name inside
    // an existing folder below.
    EXPECT_EQ(FindFirstFileW(u"\\Nowhere\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"\\Temp\\*.jpg", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder named without a pattern finds the folder itself.
    HANDLE search = FindFirstFileW(u"\\temp", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The search asked for "temp"; the result has the stored spelling.
    EXPECT_EQ(std::u16string(data.cFileName), u"Temp");
    FindClose(search);
}

TEST(DeviceFileSystem, FilesReadWriteAndRefuseFolders) {
    TestDevice device;
    HANDLE file = CreateFileW(u"\\Temp\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);

    // Opening under another case must reach the file written above, not fail or make a second one.
    file = CreateFileW(u"\\TEMP\\A.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD got = 0;
    // Asks for 16 bytes of a 5-byte file: a read that meets the end still succeeds and reports the
    // shorter count in got.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "hello");
    // The handle was opened for reading alone, so writing through it fails.
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    CloseHandle(file);
    // A handle is good for one close; the second is refused with an error instead of being
    // ignored.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    EXPECT_EQ(
        CreateFileW(u"\\Temp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    // A missing file in an existing folder and a missing folder give different errors, as they do
    // for searches.
    EXPECT_EQ(CreateFileW(u"\\Temp\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileW(u"\\Nowhere\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(CreateDirectoryW(u"\\Temp\\sub", nullptr));
    // Names that differ only in case are the same folder, even where the host file system would
    // keep them apart.
    EXPECT_FALSE(CreateDirectoryW(u"\\Temp\\SUB", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(DeleteFileW(u"\\temp\\a.bin"));
    EXPECT_FALSE(DeleteFileW(u"\\temp\\a.bin"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// An open without sharing keeps every other open out, in this process and in others, and a
// refused CREATE_ALWAYS does not empty the file.
TEST(DeviceFileSystem, ShareModesHoldAcrossProcesses) {
    TestDevice device;
    HANDLE held = CreateFileW(u"\\Temp\\held.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(held, "first", 5, &written, nullptr);

    EXPECT_EQ(
        CreateFileW(u"\\Temp\\held.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(CreateFileW(u"\\Temp\\held.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    // The child inherits the open device, so it can use the same device path, but it makes its own
    // attempt to open the file.
    pid_t child = fork();
    if (child == 0) {
        HANDLE other = CreateFileW(u"\\Temp\\held.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        // The result travels back as the exit code, 0 for the expected refusal. _exit skips
        // destructors and the test framework's exit work, which would otherwise run a second time
        // in the child and could remove the parent's device folder.
        _exit(other == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Still "first" after two refused CREATE_ALWAYS opens, one in this process and one in the
    // child.
    EXPECT_EQ(readHostFile(device.root() + "/Temp/held.log"), "first");

    CloseHandle(held);
    HANDLE again =
        CreateFileW(u"\\Temp\\held.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    // This error accompanies a success: CREATE_ALWAYS over an existing file returns a valid handle
    // and sets ERROR_ALREADY_EXISTS, so the handle decides whether the open worked.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);

    // Readers that share reading get along; a writer then has to wait for them.
    HANDLE r1 = CreateFileW(u"\\Temp\\held.log", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE r2 = CreateFileW(u"\\Temp\\held.log", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    // The writer itself allows other readers; it is refused because r1 and r2 did not share
    // writing. Both sides have to agree.
    EXPECT_EQ(CreateFileW(u"\\Temp\\held.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    CloseHandle(r1);
    CloseHandle(r2);
}

TEST(DeviceFileSystem, HostPathsBecomeDevicePaths) {
    TestDevice device(true);
    writeHostFile(device.pictures() + "/a.jpg", "x");
    EXPECT_EQ(devicePathForHost(device.pictures() + "/a.jpg"),
              u"\\My Documents\\My Pictures\\a.jpg");
    // The mounts lie on host folders of their own, so the most fitting mount has to be found; a
    // path outside the device, like /usr/share below, comes out under \Host.
    EXPECT_EQ(devicePathForHost(device.card()), u"\\Storage Card");
    EXPECT_EQ(devicePathForHost(device.root() + "/Temp"), u"\\Temp");
    EXPECT_EQ(devicePathForHost("/usr/share"), u"\\Host\\usr\\share");
    // The ".." is folded away although no folder "sub" was ever made.
    EXPECT_EQ(devicePathForHost(device.pictures() + "/sub/../a.jpg"),
              u"\\My Documents\\My Pictures\\a.jpg");
}

TEST(DeviceFileSystem, UnmakeableRootIsRefused) {
    TestDevice device;
    // A plain file stands where a parent folder would be needed, so making the root fails whatever
    // permissions the tests run with.
    writeHostFile(device.base() + "/plain", "not a folder");
    DeviceOptions options;
    options.rootDir = device.base() + "/plain/root";
    std::string error;
    EXPECT_FALSE(openDevice(options, &error));
    EXPECT_NE(error.find("device root"), std::string::npos);
}
