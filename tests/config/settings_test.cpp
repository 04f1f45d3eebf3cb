/*
 * Checks how the settings pass between the program's globals and the registry, by running
 * loadSettings and the store functions on an emulated device and reading the raw values back. A
 * first load on a fresh device writes the defaults; a later load uses what is stored, corrects it
 * or replaces it. The helpers go to the registry directly, so that type and byte length are
 * checked as well as meaning. Since the settings are globals, resetSettings stands for a new start
 * of the program.
 */
#include "config/settings.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shared_paths.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "test_device.h"

namespace {

const char16_t* const key = u"Software\\Dizez\\ZAZ";

struct Stored {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
};

// A missing key or value is no test failure here: present stays false and the caller decides. size
// goes in as the room in data and comes back as the stored length, which tells a one-byte value
// from a four-byte one.
Stored readValue(const char16_t* subKey, const char16_t* name) {
    Stored stored;
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) {
        return stored;
    }
    BYTE data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExW(k, name, nullptr, &stored.type, data, &size) == ERROR_SUCCESS) {
        stored.present = true;
        stored.bytes.assign(reinterpret_cast<char*>(data), size);
    }
    RegCloseKey(k);
    return stored;
}

// ASSERT_EQ returns from the enclosing function, which must therefore be void. A failure ends this
// helper but not the test that called it.
void writeValue(const char16_t* subKey, const char16_t* name, DWORD type, const void* data,
                DWORD size) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// The terminator is stored too, so the 5 characters of \Temp take 12 bytes. textBytes builds the
// same form for comparison.
void writeText(const char16_t* subKey, const char16_t* name, const std::u16string& text) {
    writeValue(subKey, name, REG_SZ, text.c_str(),
               static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The type says REG_DWORD but a single byte is stored, the same form the first run writes.
void writeByteValue(const char16_t* name, uint8_t value) {
    writeValue(key, name, REG_DWORD, &value, 1);
}

std::string textBytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

std::string byteOf(uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

} // namespace

class Settings : public ::testing::Test {
  protected:
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }
};

TEST_F(Settings, FirstRunWritesTheDefaultsAsOneByteValues) {
    for (bool withCard : {false, true}) {
        // Both rounds need a reset and a device of their own, or the second would find the values
        // of the first and not be a first run.
        resetSettings();
        TestDevice device(withCard);
        loadSettings();
        std::u16string cache = withCard ? u"\\Storage Card\\_cache\\" : u"\\_cache\\";
        EXPECT_EQ(std::u16string(browsedFolder), u"\\My Documents\\My Pictures");
        EXPECT_EQ(std::u16string(cacheFolderPath), cache);
        EXPECT_EQ(GetFileAttributesW(cacheFolderPath) & FILE_ATTRIBUTE_DIRECTORY,
                  FILE_ATTRIBUTE_DIRECTORY);

        struct Expect {
            const char16_t* name;
            DWORD type;
            std::string bytes;
        } expected[] = {
            {u"LastFolder", REG_SZ, textBytes(u"\\My Documents\\My Pictures")},
            {u"CacheFolder", REG_SZ, textBytes(cache)},
            {u"LastAngle", REG_DWORD, byteOf(0)},
            {u"MaxZoomLevel", REG_DWORD, byteOf(3)},
            {u"LastSortByTime", REG_DWORD, byteOf(0)},
            {u"LastSortAscending", REG_DWORD, byteOf(1)},
        };
        for (const Expect& e : expected) {
            Stored s = readValue(key, e.name);
            EXPECT_TRUE(s.present) << utf16ToUtf8(e.name);
            EXPECT_EQ(s.type, e.type) << utf16ToUtf8(e.name);
            EXPECT_EQ(s.bytes, e.bytes) << utf16ToUtf8(e.name);
        }
        EXPECT_FALSE(readValue(key, u"DebugOn").present);
        EXPECT_FALSE(readValue(key, u"OpenFilename").present);
        EXPECT_EQ(debugOn, 0);
        EXPECT_EQ(maxZoomLevel, 3);
        EXPECT_TRUE(sortAscending);
        EXPECT_FALSE(sortByTime);
    }
}

// What a stored value does on the next start, against an existing key.
TEST_F(Settings, StoredValuesOnTheNextStart) {
    // store prepares the registry as an earlier session might have left it, and check looks at the
    // result of the next load. The zoom cases show the limits in use: 0 is raised to 2 and 9
    // lowered to 5, while the stored 9 stays.
    struct Case {
        const char* what;
        std::function<void()> store;
        std::function<void()> check;
    } cases[] = {
        {"MaxZoomLevel 9 is used as 5 and kept as 9", [] { writeByteValue(u"MaxZoomLevel", 9); },
         [] {
             EXPECT_EQ(maxZoomLevel, 5);
             EXPECT_EQ(readValue(key, u"MaxZoomLevel").bytes, byteOf(9));
         }},
        {"MaxZoomLevel 0 is used as 2", [] { writeByteValue(u"MaxZoomLevel", 0); },
         [] { EXPECT_EQ(maxZoomLevel, 2); }},
        {"a four-byte MaxZoomLevel counts as missing and is rewritten",
         [] {
             // 4 would be a valid level if its length were right, so ending up with 3 shows that
             // the value was dropped for the default and not merely limited.
             DWORD four = 4;
             writeValue(key, u"MaxZoomLevel", REG_DWORD, &four, 4);
         },
         [] {
             EXPECT_EQ(maxZoomLevel, 3);
             EXPECT_EQ(readValue(key, u"MaxZoomLevel").bytes, byteOf(3));
         }},
        {"LastSortAscending 7 is ascending", [] { writeByteValue(u"LastSortAscending", 7); },
         [] { EXPECT_TRUE(sortAscending); }},
        {"LastSortAscending 0 and LastSortByTime 1",
         [] {
             writeByteValue(u"LastSortAscending", 0);
             writeByteValue(u"LastSortByTime", 1);
         },
         [] {
             EXPECT_FALSE(sortAscending);
             EXPECT_TRUE(sortByTime);
         }},
        {"missing sort values are written back",
         [] {
             HKEY k;
             // The key exists because the first run has made it. Deleting two values leaves the
             // others in place, so the next load is not another first run.
             RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &k);
             RegDeleteValueW(k, u"LastSortByTime");
             RegDeleteValueW(k, u"LastSortAscending");
             RegCloseKey(k);
         },
         [] {
             EXPECT_EQ(readValue(key, u"LastSortByTime").bytes, byteOf(0));
             EXPECT_EQ(readValue(key, u"LastSortAscending").bytes, byteOf(1));
         }},
        {"an empty LastFolder gives My Pictures", [] { writeText(key, u"LastFolder", u""); },
         [] { EXPECT_EQ(std::u16string(browsedFolder), u"\\My Documents\\My Pictures"); }},
        {"LastFolder is used", [] { writeText(key, u"LastFolder", u"\\Temp"); },
         [] { EXPECT_EQ(std::u16string(browsedFolder), u"\\Temp"); }},
        {"a CacheFolder without its backslash gets one and is made",
         [] { writeText(key, u"CacheFolder", u"\\Temp\\cache"); },
         [] {
             EXPECT_EQ(std::u16string(cacheFolderPath), u"\\Temp\\cache\\");
             EXPECT_NE(GetFileAttributesW(u"\\Temp\\cache"), INVALID_FILE_ATTRIBUTES);
         }},
        {"an empty CacheFolder is chosen again and written",
         [] { writeText(key, u"CacheFolder", u""); },
         [] { EXPECT_EQ(readValue(key, u"CacheFolder").bytes, textBytes(u"\\_cache\\")); }},
        {"a one-byte DebugOn turns debugging on", [] { writeByteValue(u"DebugOn", 1); },
         [] { EXPECT_EQ(debugOn, 1); }},
        {"LastAngle is read", [] { writeByteValue(u"LastAngle", 4); },
         [] { EXPECT_EQ(pictureAngle, 4); }},
        {"a short TimeFormat is used",
         [] { writeText(u"Software\\Dizez\\Zave", u"TimeFormat", u"HH:mm"); },
         [] { EXPECT_EQ(std::u16string(timeFormat), u"HH:mm"); }},
        {"a TimeFormat of ten characters gives the system's",
         [] { writeText(u"Software\\Dizez\\Zave", u"TimeFormat", u"hh:mm:ss t"); },
         [] { EXPECT_EQ(std::u16string(timeFormat), u""); }},
        {"a TimeFormat of ten characters without terminator gives the system's",
         [] {
             std::u16string ten = u"hh:mm:ss t";
             // 20 bytes hold just the ten characters; the case above stores 22 with the
             // terminator. Both must leave timeFormat empty, which stands for the system's format.
             writeValue(u"Software\\Dizez\\Zave", u"TimeFormat", REG_SZ, ten.data(), 20);
         },
         [] { EXPECT_EQ(std::u16string(timeFormat), u""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        TestDevice device;
        // This load creates the key and its defaults, so that store alters one aspect of a
        // complete registry. Without the reset after it, globals left from this run could satisfy
        // the checks.
        loadSettings(); // the first run
        resetSettings();
        c.store();
        loadSettings();
        c.check();
    }
}

TEST_F(Settings, StoresWriteOneValueEach) {
    TestDevice device;
    loadSettings();
    // storeLastFolder takes its folder from gridFolder, not from browsedFolder, which holds My
    // Pictures after the load. The angle and sort values set below differ from the defaults 0, 0
    // and 1, so a match cannot come from the first run.
    wideCopy(gridFolder, MAX_PATH, u"\\Temp");
    storeLastFolder();
    pictureAngle = 1;
    storeLastAngle();
    sortByTime = true;
    sortAscending = false;
    storeSortOrder();
    storeOpenFilename(u"\\Storage Card\\a.jpg");
    EXPECT_EQ(readValue(key, u"LastFolder").bytes, textBytes(u"\\Temp"));
    EXPECT_EQ(readValue(key, u"LastAngle").bytes, byteOf(1));
    EXPECT_EQ(readValue(key, u"LastSortByTime").bytes, byteOf(1));
    EXPECT_EQ(readValue(key, u"LastSortAscending").bytes, byteOf(0));
    EXPECT_EQ(readValue(key, u"OpenFilename").bytes, textBytes(u"\\Storage Card\\a.jpg"));
}

// A registry database that is not one is moved aside whole, and the program starts afresh on
// the defaults.
TEST_F(Settings, CorruptRegistryGivesTheDefaults) {
    TestDevice device;
    std::string db = device.root() + "/registry.db";
    // The database is closed before its file is overwritten, so that the next open has to read the
    // junk. That open must still report success, since loadSettings then stores the defaults
    // through it.
    closeRegistryDatabase();
    std::string junk(8192, '\x5a');
    writeHostFile(db, junk);
    ASSERT_TRUE(openRegistryDatabase(db));
    loadSettings();
    EXPECT_EQ(std::u16string(browsedFolder), u"\\My Documents\\My Pictures");
    EXPECT_EQ(maxZoomLevel, 3);
    EXPECT_EQ(readValue(key, u"MaxZoomLevel").bytes, byteOf(3));
    EXPECT_EQ(readHostFile(db + ".corrupt-1"), junk);
}

// Without any registry at all the program runs on the defaults and makes no cache folder.
TEST_F(Settings, NoRegistryGivesTheDefaults) {
    TestDevice device;
    closeRegistryDatabase();
    writeHostFile(device.base() + "/file", "x");
    // The path goes through a plain file as if it were a folder, so no database can be created
    // there and the open is bound to fail.
    EXPECT_FALSE(openRegistryDatabase(device.base() + "/file/registry.db"));
    loadSettings();
    EXPECT_EQ(std::u16string(browsedFolder), u"\\My Documents\\My Pictures");
    EXPECT_EQ(std::u16string(cacheFolderPath), u"");
    EXPECT_EQ(maxZoomLevel, 3);
    EXPECT_TRUE(sortAscending);
    EXPECT_EQ(GetFileAttributesW(u"\\_cache"), INVALID_FILE_ATTRIBUTES);
}
