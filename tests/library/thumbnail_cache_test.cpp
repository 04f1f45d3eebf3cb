/*
 * Checks thumbnail cache files from naming to deletion. A file holds a 20-byte header of
 * little-endian 32-bit words (width, height, pixel byte count, and the time of writing in two
 * halves) followed by 16-bit pixels. cacheFileName maps a picture path into cacheFolderPath,
 * writeThumbnailCache and readThumbnailCache move an Image to and from that file, and cacheIsFresh
 * weighs the stamp read back against the picture's time. The fixture sets the folder path and
 * creates the folder before a test writes there.
 */
#include "library/thumbnail_cache.h"

#include <string>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/file.h"
#include "platform/time.h"
#include "platform/wide_string.h"
#include "raster/image.h"
#include "test_device.h"

namespace {

// Builds header words lowest byte first whatever the host's byte order: 4 becomes 04 00 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

class ThumbnailCache : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSettings();
        // The path ends in a backslash because the file name is appended to it directly.
        wideCopy(cacheFolderPath, MAX_PATH, u"\\_cache\\");
        CreateDirectoryW(u"\\_cache", nullptr);
        // Reads go into an Image that already has a size and a buffer, so the tests can see what a
        // read changes and what it keeps.
        thumb.create(fb, 4, 4, 0, false);
    }
    void TearDown() override { resetSettings(); }
    TestDevice device;
    FrameBuffer fb;
    Image thumb;
};

} // namespace

TEST_F(ThumbnailCache, FileNames) {
    char16_t name[MAX_PATH];
    ASSERT_TRUE(cacheFileName(u"\\a.jpg", name));
    // The backslashes of the picture path become underscores, so pictures from different folders
    // share one flat cache folder.
    EXPECT_EQ(std::u16string(name), u"\\_cache\\_a.jpg.zaz");
    ASSERT_TRUE(cacheFileName(u"\\Storage Card\\DCIM\\100MEDIA\\IMAG0001.JPG", name));
    EXPECT_EQ(std::u16string(name), u"\\_cache\\_Storage Card_DCIM_100MEDIA_IMAG0001.JPG.zaz");
    // A name that would not fit goes without a cache file.
    std::u16string deep = u"\\" + std::u16string(250, u'd') + u".jpg";
    // The path has 1 + 250 + 4 = 255 characters; with 8 for the cache folder and 4 for .zaz it
    // comes to 267, more than MAX_PATH.
    EXPECT_FALSE(cacheFileName(deep.c_str(), name));
    // On failure the buffer is emptied, so the name from the call before does not linger in it.
    EXPECT_EQ(name[0], 0);
}

TEST_F(ThumbnailCache, ExactBytesAndRoundTrip) {
    Image small;
    small.create(fb, 2, 1, 0, false);
    small.pixels[0] = 0xF800;
    small.pixels[1] = 0x07E0;
    ASSERT_TRUE(writeThumbnailCache(small, u"\\_cache\\_a.jpg.zaz"));
    std::string bytes = readHostFile(device.root() + "/_cache/_a.jpg.zaz");
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 12), le32(2) + le32(1) + le32(4));
    // The explicit length is needed because the first byte is zero and would end the string at
    // once. 0xF800 is stored as 00 F8.
    EXPECT_EQ(bytes.substr(20), std::string("\x00\xF8\xE0\x07", 4));

    FILETIME stamp = {};
    ASSERT_TRUE(readThumbnailCache(thumb, u"\\_cache\\_a.jpg.zaz", &stamp));
    EXPECT_EQ(thumb.width, 2);
    EXPECT_EQ(thumb.height, 1);
    EXPECT_EQ(thumb.pixelBytes, 4u);
    EXPECT_EQ(thumb.pixels[1], 0x07E0);
    // Bytes 12 to 15 are the low half of the stamp. Without the unsigned casts a byte of 0x80 or
    // more would be sign-extended and set the higher bits too.
    EXPECT_EQ(stamp.dwLowDateTime, static_cast<DWORD>(static_cast<unsigned char>(bytes[12]) |
                                                      static_cast<unsigned char>(bytes[13]) << 8 |
                                                      static_cast<unsigned char>(bytes[14]) << 16 |
                                                      static_cast<unsigned char>(bytes[15]) << 24));
    // The stamp is the local wall clock of the moment of writing.
    SYSTEMTIME now, written;
    GetLocalTime(&now);
    FileTimeToSystemTime(&stamp, &written);
    EXPECT_EQ(written.wYear, now.wYear);
    // The hour is what tells local time from UTC, wherever the two differ.
    EXPECT_EQ(written.wHour, now.wHour);
}

// Damaged and foreign files are unreadable (the caller rebuilds them) and are never read
// past their pixel data.
TEST_F(ThumbnailCache, DamagedFilesAreUnreadable) {
    // The first case has 19 bytes, one less than a header. A 2 x 2 picture needs 2 * 2 * 2 = 8
    // bytes, so 5 bytes of data, a length of 4 and a huge length are all refused. 100000 x 100000
    // pixels would need 20000000000 bytes, more than 32 bits hold. In the last case -1 * 2 * 2 =
    // -4 equals the stored length 0xFFFFFFFC, so comparing lengths is not enough and the sign
    // matters too.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than the header", std::string(10, '\x01') + std::string(9, '\0')},
        {"truncated pixels", le32(2) + le32(2) + le32(8) + le32(0) + le32(0) + std::string(5, 'x')},
        {"length disagrees with size",
         le32(2) + le32(2) + le32(4) + le32(0) + le32(0) + std::string(8, 'x')},
        {"huge length",
         le32(2) + le32(2) + le32(0xFFFFFFF0u) + le32(0) + le32(0) + std::string(8, 'x')},
        {"impossible size", le32(100000) + le32(100000) + le32(0) + le32(0) + le32(0)},
        {"negative size", le32(0xFFFFFFFFu) + le32(2) + le32(0xFFFFFFFCu) + le32(0) + le32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHostFile(device.root() + "/_cache/_x.jpg.zaz", c.bytes);
        // Made anew for each case, since the failed read before it may have left the Image empty.
        thumb.create(fb, 4, 4, 0, false);
        FILETIME stamp;
        EXPECT_FALSE(readThumbnailCache(thumb, u"\\_cache\\_x.jpg.zaz", &stamp));
        // Past the header the Image is left empty; a short header leaves it untouched.
        if (c.bytes.size() >= 20) {
            EXPECT_EQ(thumb.width * thumb.height, 0);
        }
    }
    // The stamp pointer may be null; reads further down succeed that way.
    EXPECT_FALSE(readThumbnailCache(thumb, u"\\_cache\\missing.zaz", nullptr));
}

// A short file whose header promises a large, consistent thumbnail is refused before the
// thumbnail's buffer is grown for it: a damaged file costs no memory, and the buffer the
// worker keeps for the whole run stays the size of real thumbnails.
TEST_F(ThumbnailCache, ShortFileWithALargeHeaderGrowsNothing) {
    const uint32_t side = 4096;
    // The header is consistent, 4096 * 4096 * 2 = 33554432 bytes, but only 100 follow, so nothing
    // short of the real file size gives it away.
    writeHostFile(device.root() + "/_cache/_big.jpg.zaz", le32(side) + le32(side) +
                                                              le32(side * side * 2) + le32(0) +
                                                              le32(0) + std::string(100, 'x'));
    thumb.create(fb, 4, 4, 0, false);
    const uint32_t before = thumb.pixelBytes;
    EXPECT_FALSE(readThumbnailCache(thumb, u"\\_cache\\_big.jpg.zaz", nullptr));
    EXPECT_EQ(thumb.width * thumb.height, 0);
    EXPECT_EQ(thumb.pixelBytes, before);
    // The same header over all its pixels is read.
    writeHostFile(device.root() + "/_cache/_wide.jpg.zaz", le32(side) + le32(1) + le32(side * 2) +
                                                               le32(0) + le32(0) +
                                                               std::string(side * 2, '\x11'));
    // 4096 x 1 needs 8192 bytes and has them, so a large side alone is no reason to refuse.
    ASSERT_TRUE(readThumbnailCache(thumb, u"\\_cache\\_wide.jpg.zaz", nullptr));
    EXPECT_EQ(thumb.width, 4096);
    EXPECT_EQ(thumb.pixels[4095], 0x1111);
}

// An empty thumbnail (a picture that cannot be decoded) is stored and read back as empty,
// and the Image keeps its buffer for the next one.
TEST_F(ThumbnailCache, EmptyThumbnailRoundTrip) {
    Image failed;
    failed.create(fb, 3, 3, 0, false);
    // Only the size goes to zero; the buffer from create stays. That sets this Image apart from
    // "none" below, which never had one and cannot be written.
    failed.width = failed.height = 0;
    ASSERT_TRUE(writeThumbnailCache(failed, u"\\_cache\\_bad.jpg.zaz"));
    // Just the header, with no pixels behind it.
    EXPECT_EQ(readHostFile(device.root() + "/_cache/_bad.jpg.zaz").size(), 20u);
    ASSERT_TRUE(readThumbnailCache(thumb, u"\\_cache\\_bad.jpg.zaz", nullptr));
    EXPECT_EQ(thumb.width, 0);
    EXPECT_NE(thumb.pixelBytes, 0u);
    Image none;
    EXPECT_FALSE(writeThumbnailCache(none, u"\\_cache\\_none.zaz"));
}

TEST_F(ThumbnailCache, FreshnessHasWholeSeconds) {
    SYSTEMTIME picture = {2024, 5, 0, 17, 10, 20, 30, 0};
    double pictureTime = 0;
    SystemTimeToVariantTime(&picture, &pictureTime);
    // The cache file must be at least one whole second newer than the picture. 30.900 is later
    // than 30 but falls in the same second, so it counts as stale, and a picture changed again
    // within that second cannot keep an old thumbnail.
    struct Case {
        WORD second, millis;
        bool fresh;
    } cases[] = {{30, 0, false}, {30, 900, false}, {31, 0, true}, {29, 999, false}};
    for (const Case& c : cases) {
        SYSTEMTIME written = picture;
        written.wSecond = c.second;
        written.wMilliseconds = c.millis;
        FILETIME stamp;
        SystemTimeToFileTime(&written, &stamp);
        // The two times come in different forms, a FILETIME for the cache file and a variant time,
        // a count of days in a double, for the picture.
        EXPECT_EQ(cacheIsFresh(stamp, pictureTime), c.fresh) << c.second << "." << c.millis;
    }
}

TEST_F(ThumbnailCache, RefreshDeletesOnlyListedFiles) {
    fileList.clear();
    fileList.push_back(PictureEntry{u"\\Temp\\a.jpg", 0});
    writeHostFile(device.root() + "/_cache/_Temp_a.jpg.zaz", "x");
    writeHostFile(device.root() + "/_cache/_Temp_gone.jpg.zaz", "y");
    // Works from the picture paths in fileList: \Temp\a.jpg leads to _Temp_a.jpg.zaz. The file for
    // gone.jpg stays because no listed picture maps to it.
    deleteListedCacheFiles();
    EXPECT_EQ(GetFileAttributesW(u"\\_cache\\_Temp_a.jpg.zaz"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(u"\\_cache\\_Temp_gone.jpg.zaz"), INVALID_FILE_ATTRIBUTES);
    // fileList is global and the fixture does not empty it.
    fileList.clear();
}

TEST(DefaultCacheFolder, FirstStorageCardOrTheRoot) {
    {
        // The constructor argument decides whether there is a storage card. The inner block ends
        // this device before the one with a card is made.
        TestDevice device(false);
        char16_t folder[MAX_PATH];
        chooseDefaultCacheFolder(folder);
        EXPECT_EQ(std::u16string(folder), u"\\_cache\\");
    }
    TestDevice device(true);
    char16_t folder[MAX_PATH];
    chooseDefaultCacheFolder(folder);
    EXPECT_EQ(std::u16string(folder), u"\\Storage Card\\_cache\\");
}
