// Photographs with an EXIF orientation are reported and decoded upright on every path of the
// imaging service (and of Image::load on top of it); the device setting turns that off; broken
// EXIF blocks count as upright. The expected pixels come from decoding the same JPEG without
// its EXIF block and laying it out by a plain reference transform.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/test_display.h"
#include "imaging/imaging_fixture.h"
#include "platform/error.h"
#include "platform/imaging/imaging_settings.h"
#include "platform/registry.h"
#include "raster/image.h"
#include "raster/picture_codec.h"
#include "test_device.h"

namespace {
// Bytes of a TIFF structure in one byte order.
struct TiffBytes {
    bool little = true;
    std::string bytes;
    TiffBytes& u16(uint32_t v) {
        const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>((v >> 8) & 0xFF);
        bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        return *this;
    }
    TiffBytes& u32(uint32_t v) {
        return little ? u16(v & 0xFFFF).u16(v >> 16) : u16(v >> 16).u16(v & 0xFFFF);
    }
    // An IFD entry of type SHORT (3) or LONG (4) with one value.
    TiffBytes& entry(uint32_t tag, uint32_t type, uint32_t value) {
        u16(tag).u16(type).u32(1);
        return type == 3 ? u16(value).u16(0) : u32(value);
    }
    TiffBytes& header(uint32_t ifd0) {
        bytes += little ? "II" : "MM";
        return u16(42).u32(ifd0);
    }
};

// IFD0 at 8 holding only the Orientation, no IFD after it.
std::string orientationTiff(int orientation, bool little) {
    TiffBytes t{little, {}};
    t.header(8).u16(1).entry(0x0112, 3, static_cast<uint32_t>(orientation)).u32(0);
    return t.bytes;
}

// The JPEG with an APP1 "Exif" segment holding tiff right after its start marker.
std::string withExif(const std::string& jpeg, const std::string& tiff) {
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" +
           std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body +
           jpeg.substr(2);
}

// A picture with a gradient and four coloured corner blocks: red top-left, green top-right,
// blue bottom-left, yellow bottom-right.
Pixels cornerPicture(int w, int h) {
    Pixels p = makeTestPicture(w, h);
    const int block = std::min(w, h) / 4;
    const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool left = x < block, right = x >= w - block;
            const bool top = y < block, bottom = y >= h - block;
            int corner = -1;
            if (top && left) corner = 0;
            if (top && right) corner = 1;
            if (bottom && left) corner = 2;
            if (bottom && right) corner = 3;
            if (corner >= 0)
                std::memcpy(&p.bytes[(static_cast<size_t>(y) * w + x) * 3], colours[corner], 3);
        }
    }
    return p;
}

// Which corner colour a pixel has (0 red, 1 green, 2 blue, 3 yellow; -1 none).
int cornerColour(const uint8_t* bgr) {
    const bool b = bgr[0] > 160, g = bgr[1] > 160, r = bgr[2] > 160;
    if (r && !g && !b) return 0;
    if (g && !r && !b) return 1;
    if (b && !r && !g) return 2;
    if (r && g && !b) return 3;
    return -1;
}

// The reference: where each stored pixel shows for an orientation, written from the stored
// side (the service walks from the shown side).
Pixels shownAs(const Pixels& stored, int orientation) {
    const int w = stored.width, h = stored.height;
    const bool swapped = orientation >= 5;
    Pixels out;
    out.width = swapped ? h : w;
    out.height = swapped ? w : h;
    out.channels = stored.channels;
    out.bytes.resize(stored.bytes.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int u = x, v = y;
            switch (orientation) {
            case 2:
                u = w - 1 - x;
                break;
            case 3:
                u = w - 1 - x;
                v = h - 1 - y;
                break;
            case 4:
                v = h - 1 - y;
                break;
            case 5:
                u = y;
                v = x;
                break;
            case 6:
                u = h - 1 - y;
                v = x;
                break;
            case 7:
                u = h - 1 - y;
                v = w - 1 - x;
                break;
            case 8:
                u = y;
                v = w - 1 - x;
                break;
            default:
                break;
            }
            const size_t at = (static_cast<size_t>(v) * out.width + u) * out.channels;
            std::memcpy(&out.bytes[at], stored.at(x, y), static_cast<size_t>(stored.channels));
        }
    }
    return out;
}

Pixels windowOf(const Pixels& p, int left, int top, int width, int height) {
    Pixels out;
    out.width = width;
    out.height = height;
    out.channels = p.channels;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = p.at(left, top + y);
        out.bytes.insert(out.bytes.end(), row, row + static_cast<size_t>(width) * p.channels);
    }
    return out;
}

// Where the stored top-left (red) and top-right (green) corners show, as the corner of the
// shown picture (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
struct CornerCase {
    int orientation, redAt, greenAt;
};
const CornerCase cornerCases[] = {{1, 0, 1}, {2, 1, 0}, {3, 3, 2}, {4, 2, 3},
                                  {5, 0, 2}, {6, 1, 3}, {7, 3, 1}, {8, 2, 0}};

int colourAtCorner(const Pixels& p, int corner) {
    const int inset = std::min(p.width, p.height) / 10;
    const int x = (corner & 1) != 0 ? p.width - 1 - inset : inset;
    const int y = (corner & 2) != 0 ? p.height - 1 - inset : inset;
    return cornerColour(p.at(x, y));
}

uint16_t rgb565Of(const uint8_t* bgr) {
    return static_cast<uint16_t>(((bgr[2] & 0xF8) << 8) | ((bgr[1] & 0xFC) << 3) | (bgr[0] >> 3));
}

// How many pixels of image differ from the expected B, G, R pixels in RGB565.
int pixelsOff(const Image& image, const Pixels& expected) {
    if (image.width != expected.width || image.height != expected.height) return -1;
    int off = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            off += image.pixels[y * image.width + x] != rgb565Of(expected.at(x, y));
    return off;
}

class ExifOrientation : public ImagingTest {
  protected:
    TempFolder folder;

    // A JPEG of pixels from the project's encoder, as bytes.
    std::string encode(const Pixels& pixels) {
        const std::string host = folder.file("encoded.jpg");
        EXPECT_TRUE(writePicture(factory, host, pixels, u"image/jpeg"));
        return readHostFile(host);
    }
    std::string put(const std::string& name, const std::string& bytes) {
        const std::string host = folder.file(name);
        writeHostFile(host, bytes);
        return host;
    }
    IImage* openBytes(const std::string& name, const std::string& bytes) {
        return open(put(name, bytes));
    }
    Pixels thumbnailPixels(IImage* image, int width, int height) {
        IImage* small = nullptr;
        Pixels out;
        EXPECT_EQ(image->GetThumbnail(width, height, &small), S_OK);
        if (small == nullptr) return out;
        EXPECT_TRUE(bitmapPixels(small, width, height, PixelFormat24bppRGB, out));
        small->Release();
        return out;
    }
};

TEST_F(ExifOrientation, EveryOrientationIsReportedAndDecodedUpright) {
    const int w = 70, h = 45; // odd sizes: every window edge lands off the 8 x 8 blocks
    const std::string plain = encode(cornerPicture(w, h));
    IImage* stored = openBytes("plain.jpg", plain);
    ASSERT_NE(stored, nullptr);
    Pixels storedFull, storedFull32;
    ASSERT_TRUE(bitmapPixels(stored, w, h, PixelFormat24bppRGB, storedFull));
    ASSERT_TRUE(bitmapPixels(stored, w, h, PixelFormat32bppARGB, storedFull32));

    for (const CornerCase& c : cornerCases) {
        for (bool little : {true, false}) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (little ? " II" : " MM"));
            const bool swapped = c.orientation >= 5;
            IImage* image =
                openBytes("turned.jpg", withExif(plain, orientationTiff(c.orientation, little)));
            ASSERT_NE(image, nullptr);
            ImageInfo info{};
            ASSERT_EQ(image->GetImageInfo(&info), S_OK);
            const int sw = swapped ? h : w, sh = swapped ? w : h;
            EXPECT_EQ(static_cast<int>(info.Width), sw);
            EXPECT_EQ(static_cast<int>(info.Height), sh);

            // At its own size, in both pixel formats.
            Pixels full;
            ASSERT_TRUE(bitmapPixels(image, sw, sh, PixelFormat24bppRGB, full));
            EXPECT_EQ(lastDecodeReport().orientation, c.orientation);
            EXPECT_EQ(maxDifference(full, shownAs(storedFull, c.orientation)), 0);
            EXPECT_EQ(colourAtCorner(full, c.redAt), 0);
            EXPECT_EQ(colourAtCorner(full, c.greenAt), 1);
            Pixels full32;
            ASSERT_TRUE(bitmapPixels(image, sw, sh, PixelFormat32bppARGB, full32));
            EXPECT_EQ(maxDifference(full32, shownAs(storedFull32, c.orientation)), 0);

            // Scaled (the JPEG's DCT scaling and the average run on the stored picture),
            // whole and one window of it.
            const int tw = swapped ? 19 : 33, th = swapped ? 33 : 19;
            Pixels storedScaled;
            ASSERT_TRUE(bitmapPixels(stored, swapped ? th : tw, swapped ? tw : th,
                                     PixelFormat24bppRGB, storedScaled));
            const Pixels expected = shownAs(storedScaled, c.orientation);
            Pixels scaled;
            ASSERT_TRUE(bitmapPixels(image, tw, th, PixelFormat24bppRGB, scaled));
            EXPECT_EQ(maxDifference(scaled, expected), 0);
            const RECT window{3, 5, tw - 4, th - 2};
            Pixels part;
            ASSERT_TRUE(bitmapPixels(image, tw, th, PixelFormat24bppRGB, part, &window));
            EXPECT_EQ(maxDifference(part, windowOf(expected, 3, 5, tw - 7, th - 7)), 0);

            // A thumbnail.
            const Pixels thumb = thumbnailPixels(image, tw, th);
            EXPECT_EQ(maxDifference(thumb, expected), 0);
            image->Release();
        }
    }
    stored->Release();
}

// The decoder object (what a picture conversion reads through) and Image::load in each fit
// mode, with the saved picture angle turning the upright picture further.
TEST_F(ExifOrientation, ImageLoadAndConversionGiveTheUprightPicture) {
    TestDisplay display(uprightPanel(240, 320));
    const int w = 300, h = 200;
    const std::string plain = encode(cornerPicture(w, h));
    IImage* stored = openBytes("plain.jpg", plain);
    ASSERT_NE(stored, nullptr);
    Pixels storedFull;
    ASSERT_TRUE(bitmapPixels(stored, w, h, PixelFormat24bppRGB, storedFull));

    for (int orientation : {2, 6, 7, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::u16string path =
            devicePathOf(put("turned.jpg", withExif(plain, orientationTiff(orientation, true))));
        const Pixels upright = shownAs(storedFull, orientation);
        const bool swapped = orientation >= 5;

        // Own size (drawn into a DIB section), then a clockwise quarter on top.
        Image own;
        ASSERT_TRUE(own.load(display.fb, path.c_str(), 0, 0, 0, false));
        EXPECT_EQ(pixelsOff(own, upright), 0);
        ASSERT_TRUE(own.rotateQuarter(1));
        EXPECT_EQ(pixelsOff(own, shownAs(upright, 6)), 0);

        // The viewer's fit (a scaled bitmap), kept for a zoomed window.
        Image fitted;
        ASSERT_TRUE(fitted.load(display.fb, path.c_str(), 3, 240, 320, true));
        const int fw = swapped ? 213 : 240, fh = swapped ? 320 : 160;
        ASSERT_EQ(fitted.width, fw);
        ASSERT_EQ(fitted.height, fh);
        Pixels storedFit;
        ASSERT_TRUE(bitmapPixels(stored, swapped ? fh : fw, swapped ? fw : fh, PixelFormat24bppRGB,
                                 storedFit));
        EXPECT_EQ(pixelsOff(fitted, shownAs(storedFit, orientation)), 0);
        const int zw = swapped ? 400 : 600, zh = swapped ? 600 : 400;
        Image zoomed;
        ASSERT_TRUE(zoomed.renderSource(display.fb, fitted, zw, zh, -100, -50, 240, 320, 0));
        Pixels storedZoom;
        ASSERT_TRUE(bitmapPixels(stored, swapped ? zh : zw, swapped ? zw : zh, PixelFormat24bppRGB,
                                 storedZoom));
        EXPECT_EQ(pixelsOff(zoomed, windowOf(shownAs(storedZoom, orientation), 100, 50, 240, 320)),
                  0);

        // The grid's thumbnail.
        Image thumb;
        ASSERT_TRUE(thumb.load(display.fb, path.c_str(), 2, 56, 56, false));
        ASSERT_EQ(thumb.width, swapped ? 56 : 84);
        ASSERT_EQ(thumb.height, swapped ? 84 : 56);
        Pixels storedThumb;
        ASSERT_TRUE(bitmapPixels(stored, swapped ? thumb.height : thumb.width,
                                 swapped ? thumb.width : thumb.height, PixelFormat24bppRGB,
                                 storedThumb));
        EXPECT_EQ(pixelsOff(thumb, shownAs(storedThumb, orientation)), 0);

        // Converted to BMP through the decoder: written upright.
        const std::u16string bmp = devicePathOf(folder.file("converted.bmp"));
        ASSERT_TRUE(convertPictureFile(path.c_str(), bmp.c_str(), u"image/bmp"));
        IImage* converted = open(folder.file("converted.bmp"));
        ASSERT_NE(converted, nullptr);
        Pixels convertedPixels;
        ASSERT_TRUE(bitmapPixels(converted, upright.width, upright.height, PixelFormat24bppRGB,
                                 convertedPixels));
        EXPECT_EQ(maxDifference(convertedPixels, upright), 0);
        converted->Release();
    }
    stored->Release();
}

// The embedded thumbnail is stored as the picture is, and is turned with it.
TEST_F(ExifOrientation, EmbeddedThumbnailIsTurnedWithThePicture) {
    const std::string main = encode(cornerPicture(96, 64));
    const std::string small = encode(cornerPicture(48, 32));
    IImage* smallStored = openBytes("small.jpg", small);
    ASSERT_NE(smallStored, nullptr);
    Pixels smallPixels;
    ASSERT_TRUE(bitmapPixels(smallStored, 48, 32, PixelFormat24bppRGB, smallPixels));
    smallStored->Release();
    // IFD0 at 8: the Orientation; IFD1 at 26: the thumbnail's offset and length, data at 56.
    TiffBytes t{false, {}};
    t.header(8).u16(1).entry(0x0112, 3, 6).u32(26);
    t.u16(2).entry(0x0201, 4, 56).entry(0x0202, 4, static_cast<uint32_t>(small.size())).u32(0);
    ASSERT_EQ(t.bytes.size(), 56u);
    IImage* image = openBytes("thumbed.jpg", withExif(main, t.bytes + small));
    ASSERT_NE(image, nullptr);
    const Pixels thumb = thumbnailPixels(image, 32, 48);
    EXPECT_TRUE(lastDecodeReport().embeddedThumbnail);
    EXPECT_EQ(maxDifference(thumb, shownAs(smallPixels, 6)), 0);
    image->Release();
}

TEST_F(ExifOrientation, DeviceSettingOffShowsPicturesAsStored) {
    TestDevice device;
    const std::string plain = encode(cornerPicture(70, 45));
    const std::string host = put("turned.jpg", withExif(plain, orientationTiff(6, true)));
    auto setValue = [](DWORD type, const void* data, DWORD bytes) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, imagingSettingsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, exifOrientationValue, 0, type, static_cast<const BYTE*>(data),
                                 bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    // Each factory reads the setting when it is made.
    auto shownSize = [&](int& width, int& height) {
        IImagingFactory* made = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IImagingFactory, reinterpret_cast<void**>(&made)),
                  S_OK);
        const std::u16string path = devicePathOf(host);
        IImage* image = nullptr;
        ASSERT_EQ(made->CreateImageFromFile(path.c_str(), &image), S_OK);
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        width = static_cast<int>(info.Width);
        height = static_cast<int>(info.Height);
        IImage* small = nullptr;
        ASSERT_EQ(image->GetThumbnail(width / 2, height / 2, &small), S_OK);
        EXPECT_EQ(lastDecodeReport().orientation, width == 70 ? 1 : 6);
        small->Release();
        image->Release();
        made->Release();
    };
    int width = 0, height = 0;
    shownSize(width, height); // no value: on
    EXPECT_EQ(width, 45);
    EXPECT_EQ(height, 70);
    const DWORD off = 0, on = 1;
    setValue(REG_DWORD, &off, 4);
    shownSize(width, height);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 45);
    setValue(REG_DWORD, &on, 4);
    shownSize(width, height);
    EXPECT_EQ(width, 45);
    const char16_t text[] = u"0"; // not a number: the default
    setValue(REG_SZ, text, sizeof text);
    shownSize(width, height);
    EXPECT_EQ(width, 45);
}

// Blocks that do not hold together: the picture opens, as stored (or by IFD0 where only a
// later part is broken), decodes, and its thumbnail comes from the picture itself.
TEST_F(ExifOrientation, BrokenBlocksAreReadSafely) {
    const std::string plain = encode(cornerPicture(70, 45));
    auto tiff = [](bool little) { return TiffBytes{little, {}}; };
    struct Case {
        const char* name;
        std::string block;
        int orientation;
    };
    std::string wrongOrder = orientationTiff(6, true);
    wrongOrder[0] = wrongOrder[1] = 'M'; // says big-endian, written little-endian
    std::string unknownOrder = orientationTiff(6, true);
    unknownOrder[0] = 'X';
    std::string notMagic = orientationTiff(6, true);
    notMagic[2] = 43;
    const Case cases[] = {
        {"wrong byte order marker", wrongOrder, 1},
        {"unknown byte order marker", unknownOrder, 1},
        {"not 42", notMagic, 1},
        {"IFD0 past the end", tiff(true).header(0x1000).u16(1).entry(0x0112, 3, 6).bytes, 1},
        {"IFD0 offset wrapping", tiff(false).header(0xFFFFFFFF).u16(1).entry(0x0112, 3, 6).bytes,
         1},
        {"IFD0 inside the header", tiff(true).header(4).u16(1).entry(0x0112, 3, 6).bytes, 1},
        {"truncated IFD", tiff(true).header(8).u16(3).entry(0x0112, 3, 6).bytes, 1},
        {"header cut short", std::string("II*\0\x08", 5), 1},
        {"orientation 0", orientationTiff(0, true), 1},
        {"orientation 9", orientationTiff(9, false), 1},
        {"orientation as text", tiff(true).header(8).u16(1).entry(0x0112, 2, 6).u32(0).bytes, 1},
        {"orientation as a LONG", tiff(false).header(8).u16(1).entry(0x0112, 4, 6).u32(0).bytes, 6},
        // IFD0 itself holds together: its orientation counts, the chain after it does not.
        {"IFD0 linking to itself", tiff(true).header(8).u16(1).entry(0x0112, 3, 6).u32(8).bytes, 6},
        {"IFD1 past the end", tiff(true).header(8).u16(1).entry(0x0112, 3, 3).u32(0xFFFFFFFE).bytes,
         3},
        {"thumbnail past the end",
         tiff(true)
             .header(8)
             .u16(0)
             .u32(14)
             .u16(2)
             .entry(0x0201, 4, 0xFFFFFFF0)
             .entry(0x0202, 4, 64)
             .u32(0)
             .bytes,
         1},
        {"thumbnail not a JPEG",
         tiff(true)
             .header(8)
             .u16(0)
             .u32(14)
             .u16(2)
             .entry(0x0201, 4, 8)
             .entry(0x0202, 4, 20)
             .u32(0)
             .bytes,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IImage* image = openBytes("broken.jpg", withExif(plain, c.block));
        ASSERT_NE(image, nullptr);
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        const bool swapped = c.orientation >= 5;
        EXPECT_EQ(static_cast<int>(info.Width), swapped ? 45 : 70);
        EXPECT_EQ(static_cast<int>(info.Height), swapped ? 70 : 45);
        IImage* small = nullptr;
        ASSERT_EQ(image->GetThumbnail(info.Width / 4, info.Height / 4, &small), S_OK);
        EXPECT_FALSE(lastDecodeReport().embeddedThumbnail);
        EXPECT_EQ(lastDecodeReport().orientation, c.orientation);
        small->Release();
        Pixels full;
        EXPECT_TRUE(bitmapPixels(image, info.Width, info.Height, PixelFormat24bppRGB, full));
        image->Release();
    }
}

// The shared suites' turned photographs: each shows as the upright original does.
TEST_F(ExifOrientation, SharedSuitePicturesShowUpright) {
    IImage* original = open(testdataPath("pillow/Tests/images/hopper.jpg"));
    ASSERT_NE(original, nullptr);
    Pixels upright;
    ASSERT_TRUE(bitmapPixels(original, 128, 128, PixelFormat24bppRGB, upright));
    original->Release();
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string file =
            "pillow/Tests/images/hopper_orientation_" + std::to_string(orientation) + ".jpg";
        IImage* image = open(testdataPath(file));
        ASSERT_NE(image, nullptr);
        Pixels shown;
        ASSERT_TRUE(bitmapPixels(image, 128, 128, PixelFormat24bppRGB, shown));
        double mean = 0;
        maxDifference(shown, upright, &mean);
        EXPECT_LT(mean, 10.0); // about 5: the turned copies were encoded again
        image->Release();
    }
    IImage* rectangle = open(testdataPath("pillow/Tests/images/orientation_rectangle.jpg"));
    ASSERT_NE(rectangle, nullptr);
    ImageInfo info{};
    ASSERT_EQ(rectangle->GetImageInfo(&info), S_OK);
    EXPECT_EQ(info.Width, 1u); // stored 2 x 1, a quarter turn anticlockwise
    EXPECT_EQ(info.Height, 2u);
    rectangle->Release();
}
} // namespace
