/*
 * Runs the registry functions against a real SQLite file in a temporary folder: values, names,
 * enumeration, deletion, damaged files, unusable places, and sharing between threads and
 * processes. The open database is state of the whole process, so the fixture opens it before a
 * test and closes it afterwards, and handles do not outlive a close. Keys and values are reached
 * through handles or the two predefined roots, while the RegistryGet helpers take a root and a
 * path. The last test stands outside the fixture, because it needs a process in which nothing has
 * opened the registry yet.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace {

namespace fs = std::filesystem;

// mkdtemp writes the final name over the X characters, so the pattern must be a writable array and
// not a literal. A failure gives an empty string, which SetUp checks.
std::string makeTempDir() {
    char pattern[] = "/tmp/zaz-registry-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

// A file that cannot be opened reads as empty, so a test that must tell missing from empty asks
// the file system as well.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Counts line ends, so a last line without one is not counted.
int countLines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// Each test gets its own database in a fresh folder.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        dbPath_ = dir_ + "/registry.db";
        ASSERT_TRUE(openRegistryDatabase(dbPath_));
    }
    void TearDown() override {
        // Closed before the folder is removed, so that SQLite does not still hold files in it, and
        // so that the next test can open its own.
        closeRegistryDatabase();
        if (!dir_.empty()) {
            // Gives the owner full rights to the folder again, without which its contents could
            // not be removed.
            chmod(dir_.c_str(), 0700);
            fs::remove_all(dir_);
        }
    }

    // Returns a handle that the caller closes. It uses EXPECT because ASSERT needs a void
    // function; after a failure the returned handle is 0 and later calls fail on it.
    HKEY create(const char16_t* path, DWORD* disposition = nullptr) {
        HKEY key = 0;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // The vector's length is stored as the value's size, so a REG_DWORD shorter than four bytes
    // can be made.
    static LONG setBytes(HKEY key, const char16_t* name, DWORD type, std::vector<BYTE> bytes) {
        return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    // The size is in bytes and counts the terminator: "first" is stored as 6 characters, 12 bytes.
    static LONG setText(HKEY key, const char16_t* name, std::u16string text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }

    std::string dir_;
    std::string dbPath_;
};

TEST_F(RegistryTest, NumbersKeepTheirByteLength) {
    HKEY key = create(u"Software\\Dizez\\ZAZ");
    // The type says DWORD, but one byte is stored and one byte must come back: the length is not
    // widened to four.
    ASSERT_EQ(setBytes(key, u"LastAngle", REG_DWORD, {4}), ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, u"Wide", REG_DWORD, {1, 2, 3, 4}), ERROR_SUCCESS);

    // A one-byte value is read back whole with a one-byte buffer.
    BYTE byte = 0xEE;
    DWORD type = REG_NONE;
    // On the way in this is the room in the buffer, on the way out the size of the value. It has
    // to be set again before a call that passes a buffer.
    DWORD size = 1;
    EXPECT_EQ(RegQueryValueExW(key, u"LastAngle", nullptr, &type, &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(byte, 4);

    // Null data asks for the type and size only.
    size = 0;
    type = REG_NONE;
    EXPECT_EQ(RegQueryValueExW(key, u"Wide", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    // A four-byte value does not fit one byte: the size needed comes back.
    size = 1;
    byte = 0xEE;
    EXPECT_EQ(RegQueryValueExW(key, u"Wide", nullptr, &type, &byte, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);

    DWORD number = 0;
    EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", u"Wide", &number), S_OK);
    // The bytes 1, 2, 3, 4 are read in little-endian order, so the first is the lowest.
    EXPECT_EQ(number, 0x04030201u);
    // A marker value: neither a one-byte number nor a missing one may change the caller's
    // variable. RegistryGetDWORD fails for LastAngle because it holds one byte and not four.
    number = 77;
    EXPECT_TRUE(FAILED(
        RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", u"LastAngle", &number)));
    EXPECT_TRUE(
        FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", u"Missing", &number)));
    EXPECT_EQ(number, 77u);

    // Zero bytes is a value too, distinct from a missing one.
    ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    size = 8;
    EXPECT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // Null data is accepted with length 0, as above, but not with a length that promises bytes.
    EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    // With a buffer but no size the function cannot know the room, so it refuses.
    EXPECT_EQ(RegQueryValueExW(key, u"Wide", nullptr, &type, &byte, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCase) {
    HKEY key = create(u"Software\\Dizez\\ZAZ");
    ASSERT_EQ(setBytes(key, u"DebugOn", REG_DWORD, {1}), ERROR_SUCCESS);
    // A letter outside ASCII: the lookup below uses its small form, so folding A to Z alone would
    // not be enough.
    ASSERT_EQ(setBytes(key, u"\u00c4rger", REG_DWORD, {2}), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY other = 0;
    // The names of keys follow the same rule as the names of values.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\dizez\\zAz", 0, 0, &other),
              ERROR_SUCCESS);
    struct Case {
        const char16_t* name;
        BYTE expected;
    };
    for (const Case& c : {Case{u"debugon", 1}, Case{u"DEBUGON", 1}, Case{u"\u00e4RGER", 2}}) {
        BYTE byte = 0;
        DWORD size = 1;
        EXPECT_EQ(RegQueryValueExW(other, c.name, nullptr, nullptr, &byte, &size), ERROR_SUCCESS);
        EXPECT_EQ(byte, c.expected);
    }
    // Writing under another case replaces the value and keeps the name as first written.
    ASSERT_EQ(setBytes(other, u"DEBUGON", REG_DWORD, {0}), ERROR_SUCCESS);
    char16_t name[32];
    DWORD chars = 32;
    EXPECT_EQ(RegEnumValueW(other, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"DebugOn");
    // The call before overwrote this with the length of the name, so the room is set again.
    chars = 32;
    // Two values exist, at 0 and 1. A third entry would mean that writing as DEBUGON had added a
    // value beside DebugOn.
    EXPECT_EQ(RegEnumValueW(other, 2, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(other);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNew) {
    DWORD disposition = 0;
    HKEY key = create(u"Software\\Dizez\\ZAZ", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The other spelling finds the same key, so nothing is created.
    key = create(u"software\\DIZEZ\\zaz", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // The intermediate keys were made on the way; a sibling below one is new.
    key = create(u"Software\\Dizez\\Zave", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);

    HKEY opened = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez", 0, 0, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    // A closed handle is no longer known, so closing it twice is an error and not ignored.
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nobody", 0, 0, &opened),
              ERROR_FILE_NOT_FOUND);
    // The hives are separate.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Dizez", 0, 0, &opened),
              ERROR_FILE_NOT_FOUND);

    // A null or empty subkey names the key itself.
    HKEY parent = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", 0, 0, &parent),
              ERROR_SUCCESS);
    ASSERT_EQ(setBytes(parent, u"LastAngle", REG_DWORD, {1}), ERROR_SUCCESS);
    // The cast gives both entries one type; a bare nullptr would keep the list's type from being
    // deduced.
    for (const char16_t* self : {static_cast<const char16_t*>(nullptr), u""}) {
        HKEY same = 0;
        ASSERT_EQ(RegOpenKeyExW(parent, self, 0, 0, &same), ERROR_SUCCESS);
        DWORD size = 0;
        // Seeing the parent's value through the new handle proves that it stands for the same key.
        EXPECT_EQ(RegQueryValueExW(same, u"LastAngle", nullptr, nullptr, nullptr, &size),
                  ERROR_SUCCESS);
        RegCloseKey(same);
    }
    RegCloseKey(parent);

    HKEY unused = 0;
    // A number that was never given out as a handle.
    EXPECT_EQ(RegOpenKeyExW(0x1234, u"x", 0, 0, &unused), ERROR_INVALID_HANDLE);
    // A key's name may have at most 255 characters. One of 256 is refused as a bad parameter and
    // not looked up and reported missing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, std::u16string(256, u'k').c_str(), 0, 0, &unused),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    HKEY key = create(u"Software\\Dizez");
    // The order is deliberately not alphabetical, so a listing sorted by name would fail.
    for (const char16_t* sub : {u"ZAZ", u"Zave", u"Alpha"}) {
        HKEY child = 0;
        ASSERT_EQ(
            RegCreateKeyExW(key, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(child);
    }
    ASSERT_EQ(setText(key, u"B", u"first"), ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, u"A", REG_DWORD, {7}), ERROR_SUCCESS);
    ASSERT_EQ(setText(key, u"B", u"second, longer"), ERROR_SUCCESS); // keeps its place

    std::vector<std::u16string> keys;
    char16_t name[64];
    FILETIME written = {};
    // The loop has no limit of its own. It ends at the first result other than success, which must
    // be the regular end of the list.
    for (DWORD i = 0;; ++i) {
        // Room for the name with its terminator on the way in; on the way out the length without
        // it, so it is set afresh for each key.
        DWORD chars = 64;
        LONG result = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, &written);
        if (result != ERROR_SUCCESS) {
            EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
            break;
        }
        EXPECT_EQ(chars, std::u16string(name).size());
        // A FILETIME counts steps of 100 nanoseconds from 1601. The low half runs over about every
        // 430 seconds, so a real time has a high half above 0.
        EXPECT_NE(written.dwHighDateTime, 0u);
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"ZAZ", u"Zave", u"Alpha"}));

    DWORD chars = 64;
    DWORD type = 0;
    BYTE data[64];
    DWORD size = sizeof(data);
    ASSERT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"B");
    EXPECT_EQ(type, REG_SZ);
    // 14 characters and the terminator, 30 bytes. The sizeof of the literal includes the
    // terminator, as the stored size does.
    EXPECT_EQ(size, sizeof(u"second, longer"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"second, longer");
    chars = 64;
    size = sizeof(data);
    ASSERT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"A");
    EXPECT_EQ(size, 1u);

    // Too little room: the name's length or the data's size comes back.
    chars = 3;
    EXPECT_EQ(RegEnumKeyExW(key, 2, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    chars = 64;
    // Here the size reported, 30, is the whole of what the data needs, terminator included. The
    // room for the name is enough, so the error is about the data.
    size = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(u"second, longer"));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
    // One call makes the missing keys along the path, so the key ZAZ opened next is the one made
    // here.
    HKEY key = create(u"Software\\Dizez\\ZAZ\\Deep\\Deeper");
    ASSERT_EQ(setBytes(key, u"V", REG_DWORD, {1}), ERROR_SUCCESS);
    HKEY zaz = create(u"Software\\Dizez\\ZAZ");
    ASSERT_EQ(setBytes(zaz, u"LastAngle", REG_DWORD, {2}), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValueW(zaz, u"lastangle"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(zaz, u"LastAngle"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(zaz, u"LastAngle", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    // A key goes with everything below it; handles to it then say so.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ"), ERROR_SUCCESS);
    HKEY gone = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ\\Deep", 0, 0, &gone),
              ERROR_FILE_NOT_FOUND);
    // The handle itself is still known, so the answer is ERROR_KEY_DELETED and not
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(setBytes(key, u"V", REG_DWORD, {1}), ERROR_KEY_DELETED);
    HKEY child = 0;
    EXPECT_EQ(RegCreateKeyExW(zaz, u"Again", 0, nullptr, 0, 0, nullptr, &child, nullptr),
              ERROR_KEY_DELETED);
    // By path the key is simply missing; the answer about deletion is for handles.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ"), ERROR_FILE_NOT_FOUND);
    // Re-created, it is a new, empty key.
    DWORD disposition = 0;
    HKEY fresh = create(u"Software\\Dizez\\ZAZ", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // A handle belongs to the key it was opened on. Making a key with the old path again does not
    // bring that one back.
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    char16_t name[16];
    DWORD chars = 16;
    // No subkey may reappear: the old Deep must be gone from the store and not just hidden with
    // its parent.
    EXPECT_EQ(RegEnumKeyExW(fresh, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // A null subkey names the root itself, which may not be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);
    // Handles to deleted keys are closed like the others.
    for (HKEY k : {key, zaz, fresh}) RegCloseKey(k);
}

TEST_F(RegistryTest, StringsComeBackTerminated) {
    HKEY key = create(u"Software\\Dizez\\ZAZ");
    ASSERT_EQ(setText(key, u"OpenFilename", u"\\My Documents\\My Pictures\\a.jpg"), ERROR_SUCCESS);
    // Stored without a terminator (as a hand-made value may be), and of the wrong type.
    std::u16string raw = u"abc";
    // 6 bytes are the three characters without a terminator.
    ASSERT_EQ(RegSetValueExW(key, u"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw.data()), 6),
              ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, u"Number", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    RegCloseKey(key);

    // The room is counted in characters and includes the terminator. The path has 31 characters,
    // so 32 is just enough and 31 fails; "abc" fits in 4 but not in 3, although it was stored
    // without a terminator.
    struct Case {
        const char16_t* value;
        UINT room;
        bool ok;
        std::u16string text;
    };
    const Case cases[] = {
        {u"OpenFilename", 260, true, u"\\My Documents\\My Pictures\\a.jpg"},
        {u"OpenFilename", 32, true, u"\\My Documents\\My Pictures\\a.jpg"}, // exactly fits
        {u"OpenFilename", 31, false, u""},
        {u"Raw", 4, true, u"abc"},
        {u"Raw", 3, false, u""},
        {u"Number", 260, false, u""},
        {u"Missing", 260, false, u""},
    };
    for (const Case& c : cases) {
        char16_t text[260];
        // Filled with a mark, so a missing terminator or a buffer left untouched after a failure
        // would show in the comparison.
        std::fill(std::begin(text), std::end(text), u'#');
        HRESULT hr =
            RegistryGetString(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", c.value, text, c.room);
        // Copies the first three characters of the name for the message; the names in the table
        // have at least that many.
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << std::string(c.value, c.value + 3) << " " << c.room;
        // On failure the text must be empty, so a caller that ignores the result does not read old
        // contents.
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(RegistryTest, ValuesPersistAcrossReopening) {
    HKEY key = create(u"Software\\Dizez\\ZAZ");
    ASSERT_EQ(setBytes(key, u"MaxZoomLevel", REG_DWORD, {3}), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    closeRegistryDatabase();
    // Closed: calls fail, and handles from before are no longer valid.
    DWORD size = 0;
    // Checks that the call fails without fixing which error it gives.
    EXPECT_NE(RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    ASSERT_TRUE(openRegistryDatabase(dbPath_));
    // Handles are not kept over a close, so the key has to be opened again by its path, although
    // it is in the same file.
    EXPECT_EQ(RegQueryValueExW(key, u"MaxZoomLevel", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", 0, 0, &key), ERROR_SUCCESS);
    BYTE byte = 0;
    size = 1;
    EXPECT_EQ(RegQueryValueExW(key, u"MaxZoomLevel", nullptr, nullptr, &byte, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(byte, 3);
    RegCloseKey(key);
}

// What a damaged registry file can look like; each is moved aside and a fresh one started.
struct Damage {
    const char* name;
    // Called with the path of the database while the registry is closed, and leaves the damaged
    // file there.
    void (*make)(const std::string& path);
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it the
// struct would appear as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

void makeText(const std::string& path) {
    writeFile(path, "this is not a database\n");
}

void makeForeign(const std::string& path) {
    // A sound SQLite database of someone else's making.
    sqlite3* db = nullptr;
    // A failing ASSERT leaves just this function, so the test that calls it checks HasFatalFailure
    // afterwards.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

void makeDamagedPages(const std::string& path) {
    ASSERT_TRUE(openRegistryDatabase(path));
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Large values make the file grow well past its first pages, so that there is something to
    // damage behind them.
    std::vector<BYTE> filler(3000, 0x42);
    for (int i = 0; i < 40; ++i) {
        // The names run from vA to vh. The last eight differ from vA to vH in case alone and
        // rewrite those values, so 32 values remain, about 96000 bytes.
        std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, filler.data(),
                       static_cast<DWORD>(filler.size()));
    }
    closeRegistryDatabase(); // the last connection folds the log into the file
    std::string bytes = readFile(path);
    // The loop below subtracts 100 from the size and starts in the second 4096 bytes, so a small
    // file would leave little or nothing to damage.
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4104 bytes stay as they are, SQLite's header among them, so the file still looks
    // like a database. From there on every 97th byte is overwritten.
    for (size_t i = 4096 + 8; i < bytes.size() - 100; i += 97) bytes[i] = '\x13';
    writeFile(path, bytes);
}

// Takes the folder and database from RegistryTest and adds the kind of damage as a parameter.
class RegistryDamageTest : public RegistryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(RegistryDamageTest, DamagedFileIsKeptAsideAndAFreshOneStarted) {
    // SetUp has opened a registry at this path. It must be closed before the file is changed from
    // outside.
    closeRegistryDatabase();
    GetParam().make(dbPath_);
    if (HasFatalFailure()) return;
    // Kept to show later that the file moved aside is the damaged one, byte for byte.
    const std::string damaged = readFile(dbPath_);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(openRegistryDatabase(dbPath_));
    std::string said = ::testing::internal::GetCapturedStderr();
    // One line in all: the user is told once where the old file went.
    EXPECT_EQ(countLines(said), 1) << said;
    EXPECT_NE(said.find(dbPath_ + ".corrupt-1"), std::string::npos) << said;
    EXPECT_EQ(readFile(dbPath_ + ".corrupt-1"), damaged);

    // The fresh registry works.
    HKEY key = create(u"Software\\Dizez\\ZAZ");
    // Being opened is not enough; the new file must also take a write.
    ASSERT_EQ(setBytes(key, u"LastAngle", REG_DWORD, {1}), ERROR_SUCCESS);
    RegCloseKey(key);
    closeRegistryDatabase();

    // A second damage goes to the next free name; the first one stays as it was.
    makeText(dbPath_);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(openRegistryDatabase(dbPath_));
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(said), 1) << said;
    // Moving the second file aside must not overwrite the first, which may be the one worth
    // saving.
    EXPECT_EQ(readFile(dbPath_ + ".corrupt-1"), damaged);
    EXPECT_EQ(readFile(dbPath_ + ".corrupt-2"), "this is not a database\n");
    EXPECT_FALSE(fs::exists(dbPath_ + ".corrupt-3"));

    // A sound file is opened as it is, without a word.
    closeRegistryDatabase();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(openRegistryDatabase(dbPath_));
    // The third opening finds the file started after the second damage. Silence shows that a good
    // file is not reported or moved.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Damages, RegistryDamageTest,
                         ::testing::Values(Damage{"NotADatabase", makeText},
                                           Damage{"ForeignDatabase", makeForeign},
                                           Damage{"DamagedPages", makeDamagedPages}),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                             // The name becomes part of the test's name, where GoogleTest allows
                             // letters, digits and underscores.
                             return std::string(param.param.name);
                         });

TEST_F(RegistryTest, UnusableFolderFailsEveryCallCleanly) {
    closeRegistryDatabase();
    // Places no one can make a database in, whoever runs the test: below a plain file, in a
    // missing folder, where a folder already has the name, in a folder of the kernel's.
    writeFile(dir_ + "/plain", "x");
    ASSERT_EQ(mkdir((dir_ + "/taken").c_str(), 0700), 0);
    // A folder where the file should be: opening it fails, but that is no damaged database, so it
    // must not be renamed. The end of the test checks this.
    ASSERT_EQ(mkdir((dir_ + "/taken/registry.db").c_str(), 0700), 0);
    std::vector<std::string> places = {dir_ + "/plain/registry.db", dir_ + "/missing/registry.db",
                                       dir_ + "/taken/registry.db", "/proc/zaz-registry.db"};
    // Root is not held back by permission bits, so the folder without write permission is a fair
    // case for other users alone.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((dir_ + "/locked").c_str(), 0500), 0);
        places.push_back(dir_ + "/locked/registry.db");
    }
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        ::testing::internal::CaptureStderr();
        // Opening reports the failure by its result and prints nothing, unlike the case of a
        // damaged file.
        EXPECT_FALSE(openRegistryDatabase(place));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        HKEY key = 0;
        // After a failed opening the calls must return errors; they may not crash or quietly use a
        // registry somewhere else.
        EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", 0, nullptr, 0, 0,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, 0, &key), ERROR_SUCCESS);
        BYTE byte = 1;
        // The root needs no opened handle, so this reaches the missing database and not a bad
        // handle.
        EXPECT_NE(RegSetValueExW(HKEY_CURRENT_USER, u"V", 0, REG_DWORD, &byte, 1), ERROR_SUCCESS);
        DWORD size = 1;
        EXPECT_NE(RegQueryValueExW(HKEY_CURRENT_USER, u"V", nullptr, nullptr, &byte, &size),
                  ERROR_SUCCESS);
        DWORD number = 0;
        EXPECT_TRUE(FAILED(RegistryGetDWORD(HKEY_CURRENT_USER, nullptr, u"V", &number)));
        // Starts with text in it, so the check below shows that the failing call emptied the
        // buffer.
        char16_t text[8] = u"junk";
        EXPECT_TRUE(FAILED(RegistryGetString(HKEY_CURRENT_USER, nullptr, u"V", text, 8)));
        EXPECT_EQ(text[0], u'\0');
        EXPECT_NE(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    }
    // Nothing was moved aside.
    EXPECT_TRUE(fs::is_directory(dir_ + "/taken/registry.db"));
    EXPECT_FALSE(fs::exists(dir_ + "/taken/registry.db.corrupt-1"));
}

TEST_F(RegistryTest, TwoThreadsShareTheRegistry) {
    constexpr int count = 200;
    // Both threads open the same key but have a handle of their own. Results are not checked here;
    // a lost write shows in the count at the end.
    auto writer = [](char16_t tag) {
        HKEY key = 0;
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, 0, nullptr, &key,
                        nullptr);
        for (int i = 0; i < count; ++i) {
            // Neighbouring characters from U+0100 on are often the capital and small form of one
            // letter, and names ignore case. The digit differs between neighbours, so i = 0 and i
            // = 1 give two names and not one, and the 200 names of a thread stay distinct.
            std::u16string name = std::u16string(1, tag) + static_cast<char16_t>(u'0' + i % 10) +
                                  static_cast<char16_t>(0x100 + i);
            DWORD value = static_cast<DWORD>(i);
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
            DWORD size = 4;
            RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size);
        }
        RegCloseKey(key);
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    HKEY key = create(u"Software\\Shared");
    DWORD n = 0;
    char16_t name[16];
    // The room is reset before every call, because each successful one replaces it with the length
    // of the name.
    for (DWORD chars = 16;
         RegEnumValueW(key, n, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         chars = 16) {
        ++n;
    }
    // The tags a and b keep the two sets apart, so 400 values must be there.
    EXPECT_EQ(n, 2u * count);
    RegCloseKey(key);
}

// Writes count distinct values under Software\Shared, answering the number of failures.
int writeMany(const std::string& tag, int count) {
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, 0, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        // Without the key nothing can be written, so the whole count is reported as failed.
        return count;
    }
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        // Widens character by character, which is right for the ASCII tags used here.
        std::u16string name(tag.begin(), tag.end());
        name += u'-';
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        DWORD value = static_cast<DWORD>(i);
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) !=
            ERROR_SUCCESS) {
            ++failures;
        }
        // Reads in between, as the other program does.
        DWORD size = 4;
        DWORD back = 0;
        // No other process uses this tag, so the value just written must come back. A failed write
        // is usually followed by a failed read and then counts twice; callers compare the result
        // with 0.
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back),
                             &size) != ERROR_SUCCESS ||
            back != value) {
            ++failures;
        }
        // Flushes at i = 0, 50, 100 and so on, in the middle of the other processes' writes.
        if (i % 50 == 0) RegFlushKey(key);
    }
    RegCloseKey(key);
    return failures;
}

TEST_F(RegistryTest, TwoProcessesLoseNoWrite) {
    constexpr int count = 300;
    const std::vector<std::string> children = {"first", "second"};
    // Every process opens its own connection: none is carried over a fork.
    closeRegistryDatabase();
    // A starting gate: the children wait for the end of this pipe, and nothing is ever written
    // into it.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (const std::string& tag : children) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's own copy of the write end must go first. The pipe ends when the last
            // copy is closed, so a copy kept here would make the read below wait forever.
            close(go[1]);
            char start = 0;
            // Returns 0 at the end of the pipe, once the parent has closed its write end too.
            // Anything else is an error, with an exit code of its own to tell it from the later
            // steps.
            if (read(go[0], &start, 1) != 0) _exit(100);
            if (!openRegistryDatabase(dbPath_)) _exit(101);
            int failures = writeMany(tag, count);
            closeRegistryDatabase();
            // The outcome travels in the exit status, since an assertion failing in the child
            // would not be seen by the parent. _exit also keeps the child from running the rest of
            // the tests.
            _exit(failures == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    // Opened after the forks, so no child inherits this connection.
    ASSERT_TRUE(openRegistryDatabase(dbPath_));
    close(go[1]); // all start together
    // The parent writes as well, so three processes use the file at once.
    EXPECT_EQ(writeMany("parent", count), 0);
    for (pid_t pid : pids) {
        int status = 0;
        // Waiting for the children comes before the final reading, when their writes must be
        // complete.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, 0, &key), ERROR_SUCCESS);
    std::vector<std::string> tags = children;
    tags.push_back("parent");
    for (const std::string& tag : tags) {
        for (int i = 0; i < count; ++i) {
            std::string name = tag + "-" + std::to_string(i);
            std::u16string wide(name.begin(), name.end());
            // Not a value that was written, as those run from 0 to 299, so a call that succeeds
            // without filling it in would show.
            DWORD value = 0xFFFFFFFFu;
            DWORD size = 4;
            // Looks for each of the 900 values by name, so a failure tells which write was lost.
            ASSERT_EQ(RegQueryValueExW(key, wide.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    RegCloseKey(key);
}

} // namespace

// The registry used before anything has opened the device: opening the default device writes
// its first values through the registry itself, and must not wait on the registry's own lock.
// Run in a fresh process of this program (the device of this one may be open already).
TEST(RegistryFirstUse, OpensTheDeviceWithoutWaitingOnItself) {
    // True in the process started below and not in the normal run. There the registry call is the
    // first use of the device.
    if (const char* home = std::getenv("ZAZ_REGISTRY_FIRST_USE")) {
        // Sends the default device into the temporary folder, away from the user's own data. It
        // must be set before the first registry call, which opens the device.
        setenv("XDG_DATA_HOME", home, 1);
        HKEY key = 0;
        DWORD disposition = 0;
        LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, 0,
                                       nullptr, &key, &disposition);
        // Leaves at once with a status for the parent, without the usual end of a test run.
        std::_Exit(created == ERROR_SUCCESS ? 0 : 3);
    }
    // An array, since mkdtemp writes the chosen name into it; it is used below as the path of the
    // folder.
    char pattern[] = "/tmp/zaz-registry-first-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("ZAZ_REGISTRY_FIRST_USE", pattern, 1);
        // The alarm stays in force over execl, so it also ends the new program if that waits on
        // its own lock.
        alarm(20); // a child that hangs ends with SIGALRM
        // Starts this same program again with nothing opened yet. The filter leads back to this
        // test, and the variable set above sends it into the first branch.
        execl("/proc/self/exe", "zaz_tests", "--gtest_filter=RegistryFirstUse.*", nullptr);
        // Reached when execl fails, since on success it does not return.
        std::_Exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by the alarm did not exit by itself, so this is where a hang is reported.
    EXPECT_TRUE(WIFEXITED(status)) << "the first registry call did not return";
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Shows that the call really opened the default device in the temporary folder and did not
    // succeed somewhere else.
    EXPECT_TRUE(fs::exists(std::string(pattern) + "/zaz/device/registry.db"));
    fs::remove_all(pattern);
}
