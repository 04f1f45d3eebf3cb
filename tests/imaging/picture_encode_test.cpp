/*
 * Writes pictures with Image::saveBmp and convertPictureFile and checks the result byte by byte,
 * through outside decoders, and by loading it back. Files are prepared and inspected under host
 * paths, while the functions under test get device paths, mostly from devicePathOf. The round trip
 * saves a BMP first and then feeds it to the JPEG and PNG encoders. The remaining tests cover
 * conversions that must leave no output behind, loading a file into a stream, and finding codecs
 * by MIME type.
 */
#include <sys/stat.h>

#include <string>

#include "display/test_display.h"
#include "imaging/imaging_fixture.h"
#include "raster/image.h"
#include "raster/picture_codec.h"
#include "test_device.h"

namespace {
// Any stat failure counts as absent, and a directory would count as present.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class PictureEncode : public ImagingTest {
  protected:
    TempFolder folder;
};

TEST_F(PictureEncode, BmpBytesOfA3x2Picture) {
    TestDisplay display(uprightPanel(240, 320));
    Image image;
    ASSERT_TRUE(image.create(display.fb, 3, 2, 0, false));
    // Top row: white, red, black; bottom row: green, blue, a mixed value.
    const uint16_t values[6] = {0xFFFF, 0xF800, 0x0000, 0x07E0, 0x001F, 0x8A53};
    // Six consecutive entries fill both rows, so this relies on the pixel rows being packed: index
    // 3 is the first pixel of the bottom row.
    for (int i = 0; i < 6; ++i) image.pixels[i] = values[i];
    const std::string host = folder.file("small.bmp");
    // Only the folder goes through devicePathOf, and the name is appended on the device side.
    // Nothing here makes small.bmp beforehand, so saveBmp has to create it.
    ASSERT_TRUE(image.saveBmp(
        devicePathOf(host.substr(0, host.rfind('/'))).append(u"\\small.bmp").c_str()));
    const std::string bytes = readHostFile(host);
    // 54 header bytes plus two rows of 12. The check stops the test on a mismatch because the
    // lines below index up to byte 77.
    ASSERT_EQ(bytes.size(), 78u);
    // Where char is signed, a byte such as 0xF8 would read as -8 without the cast and spoil both
    // the comparisons and the shifts.
    auto u8 = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    auto le32 = [&](size_t i) {
        return u8(i) | (u8(i + 1) << 8) | (u8(i + 2) << 16) | (u8(i + 3) << 24);
    };
    EXPECT_EQ(u8(0), 'B');
    EXPECT_EQ(u8(1), 'M');
    EXPECT_EQ(le32(2), 0u); // the file size is not filled in
    // Pixels start right behind the 14-byte file header and the 40-byte info header, with no
    // palette between.
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 3u);
    // A positive height tells readers that the rows are stored bottom up.
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(u8(26) | (u8(27) << 8), 1);
    EXPECT_EQ(u8(28) | (u8(29) << 8), 24);
    // Zero compression means plain pixels, for which the image size field may stay 0 too.
    for (size_t i = 30; i < 54; ++i) EXPECT_EQ(u8(i), 0) << i;
    // Bottom row first: 9 bytes of pixels and 3 of padding per row.
    const uint8_t expected[24] = {
        0,   252, 0,   248, 0, 0,   0x98, 0x48, 0x88, 0, 0, 0, // green, blue, 0x8A53
        248, 252, 248, 0,   0, 248, 0,    0,    0,    0, 0, 0, // white, red, black
    };
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(u8(54 + i), expected[i]) << i;

    Image empty;
    EXPECT_FALSE(empty.saveBmp(devicePathOf(folder.file("empty.bmp")).c_str()));
}

TEST_F(PictureEncode, BmpIsReadBackByImageMagick) {
    TestDisplay display(uprightPanel(240, 320));
    Image image;
    // 61 pixels take 183 bytes, so a row needs one byte of padding; without it the rows would
    // drift.
    ASSERT_TRUE(image.create(display.fb, 61, 17, 0, false));
    for (int i = 0; i < 61 * 17; ++i) image.pixels[i] = 0xF800; // red
    image.pixels[0] = 0x07E0;                                   // top-left green
    const std::string host = folder.file("magick.bmp");
    writeHostFile(host, "");
    ASSERT_TRUE(image.saveBmp(devicePathOf(host).c_str()));
    // ImageMagick reads it, warning only that the file-size field (0 here) does not match.
    std::string out;
    runCommand("{ /usr/bin/convert '" + host + "' -format '%w %h' info: 2>/dev/null; }", &out);
    EXPECT_EQ(out, "61 17");
    // The crop keeps the top-left pixel alone, and tail drops the header line of the text format.
    // Green 63 widens to 63 * 4 = 252. Rows saved upside down would show red here.
    runCommand("{ /usr/bin/convert '" + host + "[1x1+0+0]' -depth 8 txt:- 2>/dev/null; } | tail -1",
               &out);
    EXPECT_NE(out.find("(0,252,0)"), std::string::npos) << out;
}

TEST_F(PictureEncode, JpegWrittenByConversionIsReadBackByDjpeg) {
    TestDisplay display(uprightPanel(240, 320));
    Image image;
    // The fill byte 0x5A lands in both halves of a pixel, so the whole picture is 0x5A5A.
    ASSERT_TRUE(image.create(display.fb, 123, 45, 0x5A, false));
    const std::string bmp = folder.file("crop.bmp");
    writeHostFile(bmp, "");
    ASSERT_TRUE(image.saveBmp(devicePathOf(bmp).c_str()));
    const std::string jpg = folder.file("crop.jpg");
    writeHostFile(jpg, "");
    ASSERT_TRUE(
        convertPictureFile(devicePathOf(bmp).c_str(), devicePathOf(jpg).c_str(), u"image/jpeg"));
    std::string out;
    // The pipeline reports the status of tr, not of djpeg, so a failed decode shows up as a
    // missing header in the next check. The header takes 14 bytes once its line ends are counted.
    ASSERT_EQ(runCommand("djpeg -pnm '" + jpg + "' | head -c 15 | tr '\\n' ' '", &out), 0) << out;
    EXPECT_EQ(out.rfind("P6 123 45 255", 0), 0u) << out;
    // And the PNG encoder keeps the picture exactly.
    const std::string png = folder.file("crop.png");
    writeHostFile(png, "");
    ASSERT_TRUE(
        convertPictureFile(devicePathOf(bmp).c_str(), devicePathOf(png).c_str(), u"image/png"));
    Image back;
    ASSERT_TRUE(back.load(display.fb, devicePathOf(png).c_str(), 0, 0, 0, false));
    ASSERT_EQ(back.width, 123);
    EXPECT_EQ(back.pixels[0], 0x5A5A); // RGB565 widened without bit replication comes back exact
}

TEST_F(PictureEncode, ConversionFailuresLeaveNoFile) {
    const std::string src = testdataPath("libjpeg-turbo/testimages/testorig.jpg");
    const std::string dst = folder.file("out.jpg");
    writeHostFile(folder.file("marker"), "");
    std::u16string dstPath = devicePathOf(folder.file("marker"));
    // "marker" has six letters, so swapping the last six characters yields the device path of dst
    // while dst itself stays absent, as the checks below need.
    dstPath.replace(dstPath.size() - 6, 6, u"out.jpg");
    // An encoder no one has: false, and nothing made.
    EXPECT_FALSE(convertPictureFile(devicePathOf(src).c_str(), dstPath.c_str(), u"image/tiff"));
    // MIME types are matched with case. The last conversion below uses the same source and
    // destination and succeeds, so it is the type that fails here.
    EXPECT_FALSE(convertPictureFile(devicePathOf(src).c_str(), dstPath.c_str(), u"IMAGE/JPEG"));
    EXPECT_FALSE(exists(dst));
    // A source that breaks off while decoding: the half-made file is removed again.
    const std::string broken = testdataPath("pillow/Tests/images/truncated_jpeg.jpg");
    EXPECT_FALSE(convertPictureFile(devicePathOf(broken).c_str(), dstPath.c_str(), u"image/jpeg"));
    EXPECT_FALSE(exists(dst));
    // No destination: only the service is checked; the source need not even exist.
    EXPECT_TRUE(convertPictureFile(u"\\nowhere\\missing.jpg", nullptr, u"image/jpeg"));
    EXPECT_TRUE(convertPictureFile(devicePathOf(src).c_str(), dstPath.c_str(), u"image/jpeg"));
    EXPECT_TRUE(exists(dst));
}

TEST_F(PictureEncode, LoadFileToStreamAndCodecLookup) {
    IStream* stream = nullptr;
    EXPECT_EQ(loadFileToStream(u"\\nowhere\\missing.jpg", stream),
              static_cast<HRESULT>(0x80000000u + 3)); // path not found
    EXPECT_EQ(stream, nullptr);
    const std::string src = testdataPath("giflib/pic/porsche.gif");
    ASSERT_EQ(loadFileToStream(devicePathOf(src).c_str(), stream), S_OK);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, readHostFile(src).size());
    // A successful load hands the caller a reference that it must release.
    stream->Release();

    CLSID jpeg{}, bmp{}, gifDecoder{};
    EXPECT_TRUE(findCodecByMimeType(factory, jpeg, u"image/jpeg", true));
    EXPECT_TRUE(findCodecByMimeType(factory, bmp, u"image/bmp", true));
    EXPECT_TRUE(findCodecByMimeType(factory, gifDecoder, u"image/gif", false));
    // The last argument asks for an encoder when true and a decoder when false; GIF can be read
    // but not written.
    EXPECT_FALSE(findCodecByMimeType(factory, gifDecoder, u"image/gif", true));
    // Different ids show that the lookup does not just return the first encoder it meets.
    EXPECT_NE(jpeg, bmp);
}
} // namespace
