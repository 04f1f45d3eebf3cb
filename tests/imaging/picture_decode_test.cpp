/*
 * Checks how Image turns a picture file into 16-bit 565 pixels, with a separate alpha plane where
 * the picture has alpha. A typical test writes a picture through the fixture's factory into its
 * own folder, loads it by device path against a TestDisplay, and compares sizes or pixels with
 * values worked out here. Exact pixel checks use PNG files, since JPEG would change the colours.
 * The last argument of load says whether the opened picture is kept in sourceImage; renderSource
 * needs such a kept picture to cut its windows from.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/test_display.h"
#include "imaging/imaging_fixture.h"
#include "raster/image.h"
#include "raster/picture_codec.h"
#include "test_device.h"

namespace {
// Red goes to the top 5 bits, green to the middle 6 and blue to the low 5, with the lower bits cut
// off and not rounded. B, G, R of 0x17, 0x9B, 0xE6 gives 0xE000 | 0x04C0 | 0x0002 = 0xE4C2. Only
// three bytes are read, so it serves pixels with alpha as well.
uint16_t rgb565Of(const uint8_t* bgr) {
    return static_cast<uint16_t>(((bgr[2] & 0xF8) << 8) | ((bgr[1] & 0xFC) << 3) | (bgr[0] >> 3));
}

// With one colour everywhere, averaging during scaling cannot change a pixel.
Pixels solidPicture(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    Pixels p;
    p.width = w;
    p.height = h;
    p.bytes.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < p.bytes.size(); i += 3) {
        p.bytes[i] = b;
        p.bytes[i + 1] = g;
        p.bytes[i + 2] = r;
    }
    return p;
}

class PictureDecode : public ImagingTest {
  protected:
    // gtest makes a new fixture object for each test, so no test sees the files of another; the
    // folder goes when that object is destroyed, after TearDown.
    TempFolder folder;
    std::u16string write(const std::string& name, const Pixels& pixels, const char16_t* mime) {
        const std::string host = folder.file(name);
        // An ASSERT cannot be used in a function that returns a value, so after a failed write the
        // path is still returned.
        EXPECT_TRUE(writePicture(factory, host, pixels, mime)) << name;
        return devicePathOf(host);
    }
};

struct FitCase {
    int mode, boxWidth, boxHeight, width, height, expectedWidth, expectedHeight;
};

TEST_F(PictureDecode, TargetSizesOfTheFitModes) {
    TestDisplay display(uprightPanel(240, 320));
    // Mode 3 looks at the shorter side of the box: 200 x 150 is within 240 and stays, while 230 x
    // 300 is not and is enlarged to the full width, 300 * 240 / 230 = 313. Mode 2 shrinks until
    // the box is just covered, with fractions dropped: 640 * 56 / 480 = 74.67 gives 74. Mode 0
    // ignores the box.
    const FitCase cases[] = {
        {3, 240, 320, 200, 150, 200, 150}, // fits: stays (drawn at its own size)
        {3, 240, 320, 230, 300, 240, 313}, // taller than the shorter side: fitted by width
        {3, 240, 320, 960, 720, 240, 180}, {3, 0, 0, 960, 720, 240, 180}, // 0 x 0: the screen
        {2, 56, 56, 640, 480, 74, 56}, // a thumbnail covering the square box
        {2, 56, 56, 480, 640, 56, 74},     {2, 56, 56, 48, 48, 48, 48}, // small pictures stay
        {2, 56, 56, 640, 40, 640, 40}, // one side inside the box: own size
        {0, 56, 56, 640, 480, 640, 480},
    };
    for (const FitCase& c : cases) {
        std::u16string path =
            write("fit.jpg", solidPicture(c.width, c.height, 10, 200, 90), u"image/jpeg");
        Image image;
        ASSERT_TRUE(image.load(display.fb, path.c_str(), c.mode, c.boxWidth, c.boxHeight, false))
            << c.width << "x" << c.height;
        EXPECT_EQ(image.width, c.expectedWidth) << c.mode << " " << c.width << "x" << c.height;
        EXPECT_EQ(image.height, c.expectedHeight) << c.mode << " " << c.width << "x" << c.height;
        // A JPEG has no alpha, so no plane may be made for it.
        EXPECT_EQ(image.alphaBytes, 0u);
    }
}

TEST_F(PictureDecode, DefaultBoxIsTheScreenAsSeen) {
    // The 1 turns the display, so the 240 x 320 panel is seen as 320 x 240. Measured against the
    // unturned panel, the same picture would come out as 240 x 180, as in the table above.
    TestDisplay display(uprightPanel(240, 320), 1);
    std::u16string path = write("wide.png", solidPicture(960, 720, 1, 2, 3), u"image/png");
    Image image;
    ASSERT_TRUE(image.load(display.fb, path.c_str(), 3, 0, 0, false));
    // The box is 320 x 240 (landscape): fitted by height.
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
}

TEST(FitIntoBox, KeepsTheAspect) {
    struct {
        int bw, bh, w, h, ew, eh;
    } cases[] = {{240, 320, 230, 300, 240, 313},
                 {240, 320, 960, 720, 240, 180},
                 {240, 320, 100, 400, 80, 320},
                 {240, 320, 24, 32, 240, 320}};
    for (auto c : cases) {
        // fitIntoBox takes the picture's size in w and h and leaves the fitted size there. The
        // side that hits the box first decides: 100 x 400 at full width would be 960 high, so it
        // is fitted by height, 100 * 320 / 400 = 80. Small sizes are enlarged, 24 x 32 to the
        // whole box.
        int w = c.w, h = c.h;
        fitIntoBox(c.bw, c.bh, w, h);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

TEST_F(PictureDecode, RoutesConvertPixelsByTheFormula) {
    TestDisplay display(uprightPanel(240, 320));
    // Unscaled without alpha (the DIB route) and scaled (the 24-bit bitmap route) of a
    // picture whose every pixel is the same, so the averaging cannot change it.
    const uint8_t bgr[3] = {0x17, 0x9B, 0xE6};
    const uint16_t expected = rgb565Of(bgr);
    std::u16string path =
        write("solid.png", solidPicture(300, 200, bgr[0], bgr[1], bgr[2]), u"image/png");
    // Mode 0 leaves the picture at 300 x 200. Mode 3 has to shrink it, as 300 is more than 240,
    // and so takes the other route to the same pixels.
    for (int mode : {0, 3}) {
        Image image;
        ASSERT_TRUE(image.load(display.fb, path.c_str(), mode, 240, 320, false));
        EXPECT_EQ(image.width, mode == 0 ? 300 : 240);
        for (int i = 0; i < image.width * image.height; ++i)
            ASSERT_EQ(image.pixels[i], expected) << mode;
    }
    // A gradient at its own size keeps every pixel, as the formula says.
    Pixels gradient = makeTestPicture(37, 23);
    // At 37 pixels a 24-bit row has 111 bytes, not a multiple of 4, so a route that gets the row
    // padding wrong shifts the pixels and fails here. A solid picture would not show swapped rows
    // or columns.
    path = write("gradient.png", gradient, u"image/png");
    Image image;
    ASSERT_TRUE(image.load(display.fb, path.c_str(), 0, 0, 0, false));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(image.pixels[y * 37 + x], rgb565Of(gradient.at(x, y)));
}

TEST_F(PictureDecode, AlphaLevels) {
    TestDisplay display(uprightPanel(240, 320));
    Pixels p;
    p.width = 100;
    p.height = 80;
    p.channels = 4;
    p.bytes.assign(static_cast<size_t>(100) * 80 * 4, 0);
    const uint8_t levels[] = {0, 255, 128, 7, 8, 250};
    // The six levels repeat along the pixels, and 100 is not a multiple of 6, so each row starts
    // at another level than the row before. Rows in the wrong order would therefore show.
    for (int i = 0; i < 100 * 80; ++i) {
        uint8_t* q = p.bytes.data() + i * 4;
        q[0] = 0x40;
        q[1] = 0x80;
        q[2] = 0xC0;
        q[3] = levels[i % 6];
    }
    std::u16string path = write("alpha.png", p, u"image/png");
    Image image;
    ASSERT_TRUE(image.load(display.fb, path.c_str(), 0, 0, 0, false));
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 80);
    ASSERT_EQ(image.alphaBytes, 100u * 80u);
    // Alpha runs from 0 to 32: 255 gives 256 >> 3 = 32, 128 gives 129 >> 3 = 16, and both 7 and 8
    // give 1.
    const uint8_t expected[] = {0, 32, 16, 1, 1, 31}; // (a + 1) >> 3
    for (int i = 0; i < 100 * 80; ++i) {
        ASSERT_EQ(image.alpha[i], expected[i % 6]) << i;
        // The colour stays as it was under every level, even where alpha is 0; it is not
        // multiplied by alpha on loading.
        ASSERT_EQ(image.pixels[i], rgb565Of(p.bytes.data() + i * 4));
    }
    // A thumbnail of it keeps an alpha plane.
    Image thumbnail;
    // Covering a 20 x 20 box takes the height down to 20 and the width to 100 * 20 / 80 = 25.
    ASSERT_TRUE(thumbnail.load(display.fb, path.c_str(), 2, 20, 20, false));
    EXPECT_EQ(thumbnail.width, 25);
    EXPECT_EQ(thumbnail.height, 20);
    EXPECT_EQ(thumbnail.alphaBytes, 25u * 20u);
}

TEST_F(PictureDecode, NotAPictureFailsWithNoSize) {
    TestDisplay display(uprightPanel(240, 320));
    writeHostFile(folder.file("notes.jpg"), "these are not the pixels you are looking for");
    std::u16string path = devicePathOf(folder.file("notes.jpg"));
    Image image;
    // A size is set beforehand, so the zeros below prove that a failed load clears it and does not
    // leave the size of an earlier picture.
    image.width = 5;
    image.height = 5;
    EXPECT_FALSE(image.load(display.fb, path.c_str(), 3, 0, 0, true));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    // Keeping was asked for, but nothing may be kept from a file that did not decode.
    EXPECT_EQ(image.sourceImage, nullptr);
    std::u16string missing = devicePathOf(folder.file("missing.png"));
    EXPECT_FALSE(image.load(display.fb, missing.c_str(), 0, 0, 0, false));
}

TEST_F(PictureDecode, SnapshotCopiesTheBackBuffer) {
    TestDisplay display(uprightPanel(240, 320));
    ASSERT_NE(display.fb.backBuffer, nullptr);
    for (int i = 0; i < display.fb.width * display.fb.height; ++i) {
        // The cast wraps at 65536. Since 7 is odd, a value comes back only after 65536 pixels, so
        // a copy shifted by a pixel or a row would differ.
        display.fb.backBuffer[i] = static_cast<uint16_t>(i * 7);
    }
    Image image;
    // A null path asks for a copy of the back buffer instead of a file.
    ASSERT_TRUE(image.load(display.fb, nullptr, 0, 0, 0, false));
    ASSERT_EQ(image.width, display.fb.width);
    ASSERT_EQ(image.height, display.fb.height);
    // Both buffers are compared as one run of 2 bytes per pixel, without padding between rows.
    EXPECT_EQ(std::memcmp(image.pixels, display.fb.backBuffer,
                          static_cast<size_t>(image.width) * image.height * 2),
              0);
}

// The windows of a zoomed, turned picture: each result is the part of the picture scaled to
// the decode size that the table names.
TEST_F(PictureDecode, RenderSourceWindows) {
    TestDisplay display(uprightPanel(240, 320));
    Pixels picture = makeTestPicture(250, 200);
    std::u16string path = write("zoom.png", picture, u"image/png");
    Image source;
    // The loaded pixels are scaled to the box, but the windows below are cut from the picture kept
    // in sourceImage.
    ASSERT_TRUE(source.load(display.fb, path.c_str(), 3, 240, 320, true));
    ASSERT_NE(source.sourceImage, nullptr);

    // Orientation 0 starts at the negated offsets. For 1 and 4 the decode size is a and b swapped,
    // and the window turns with it to 320 x 240. An axis that runs backwards counts from the far
    // end: orientation 1 has top = 1000 - 100 - 240 = 660, and 2 has left = 660 and top = 800 - 50
    // - 320 = 430.
    struct Case {
        int orientation, a, b, offsetX, offsetY, viewWidth, viewHeight;
        int decodeWidth, decodeHeight, left, top, width, height;
    } cases[] = {
        {0, 1000, 800, -100, -50, 240, 320, 1000, 800, 100, 50, 240, 320},
        {1, 1000, 800, -100, -50, 240, 320, 800, 1000, 50, 660, 320, 240},
        {2, 1000, 800, -100, -50, 240, 320, 1000, 800, 660, 430, 240, 320},
        {4, 1000, 800, -100, -50, 240, 320, 800, 1000, 430, 100, 320, 240},
        // A picture narrower than the window is shown whole across.
        {0, 200, 800, 20, -50, 240, 320, 200, 800, 0, 50, 200, 320},
        // Near the far corner only what is left of the picture.
        {0, 1000, 800, -900, -700, 240, 320, 1000, 800, 900, 700, 100, 100},
    };
    for (const Case& c : cases) {
        Image view;
        ASSERT_TRUE(view.renderSource(display.fb, source, c.a, c.b, c.offsetX, c.offsetY,
                                      c.viewWidth, c.viewHeight, c.orientation))
            << c.orientation;
        ASSERT_EQ(view.width, c.width) << c.orientation;
        ASSERT_EQ(view.height, c.height) << c.orientation;
        EXPECT_EQ(view.alphaBytes, 0u);
        IImage* image = open(folder.file("zoom.png"));
        Pixels whole;
        // The reference scales the whole picture and then takes the window out of it. renderSource
        // must place its samples by the whole picture too, or the pixels near the window's edges
        // would differ.
        ASSERT_TRUE(bitmapPixels(image, c.decodeWidth, c.decodeHeight, PixelFormat24bppRGB, whole));
        image->Release();
        // Steps of 7 and 5 keep the run short and still touch rows and columns all over the
        // window.
        for (int y = 0; y < c.height; y += 7) {
            for (int x = 0; x < c.width; x += 5) {
                ASSERT_EQ(view.pixels[y * c.width + x], rgb565Of(whole.at(c.left + x, c.top + y)))
                    << c.orientation << " at " << x << "," << y;
            }
        }
    }
    Image nothing;
    Image view;
    // An Image that never loaded has no kept picture, so there is nothing to render from and the
    // call reports failure.
    EXPECT_FALSE(view.renderSource(display.fb, nothing, 1000, 800, 0, 0, 240, 320, 0));
}

TEST_F(PictureDecode, KeptPictureIsReplacedAndReleased) {
    TestDisplay display(uprightPanel(240, 320));
    std::u16string a = write("a.png", solidPicture(50, 40, 1, 2, 3), u"image/png");
    std::u16string b = write("b.bmp", solidPicture(60, 30, 4, 5, 6), u"image/bmp");
    Image image;
    ASSERT_TRUE(image.load(display.fb, a.c_str(), 0, 0, 0, true));
    IImage* first = image.sourceImage;
    ASSERT_NE(first, nullptr);
    // A reference of the test's own keeps the first picture alive after the Image drops it, so
    // that its count can be read below.
    first->AddRef();
    ASSERT_TRUE(image.load(display.fb, b.c_str(), 0, 0, 0, true));
    EXPECT_NE(image.sourceImage, first);
    EXPECT_EQ(first->Release(), 0u); // the Image let go of it
    ImageInfo info{};
    ASSERT_EQ(image.sourceImage->GetImageInfo(&info), S_OK);
    // Only b.bmp is 60 wide, so the kept picture is the one loaded last.
    EXPECT_EQ(info.Width, 60u);
    // A load that does not keep replaces the pixels but leaves sourceImage alone, so the two can
    // then belong to different pictures.
    ASSERT_TRUE(image.load(display.fb, a.c_str(), 0, 0, 0, false));
    EXPECT_NE(image.sourceImage, nullptr); // kept until a load that keeps
}
// The grid's worker and the main thread decode at the same time, each into its own Images
// with its own factory; they share nothing (the tsan build checks it).
TEST_F(PictureDecode, TwoThreadsDecodeTheirOwnImages) {
    TestDisplay display(uprightPanel(240, 320));
    const std::u16string jpeg = devicePathOf(testdataPath("libjpeg-turbo/testimages/testorig.jpg"));
    const std::u16string png = devicePathOf(testdataPath("pngsuite/basn6a08.png"));
    // Each thread writes its own element, so no lock is needed, and the main thread reads the
    // worker's count only after join.
    int done[2] = {0, 0};
    auto work = [&](int which) {
        // The Image is made on the thread that uses it and serves all 20 loads, so loading again
        // into a used Image is covered as well.
        Image image;
        for (int i = 0; i < 20; ++i) {
            const bool ok = which == 0 ? image.load(display.fb, jpeg.c_str(), 2, 56, 56, false)
                                       : image.load(display.fb, png.c_str(), 3, 16, 16, true);
            done[which] += ok ? 1 : 0;
        }
    };
    // The worker takes the PNG loads while the main thread runs the JPEG loads, so that two
    // decoders can be at work together.
    std::thread worker(work, 1);
    work(0);
    worker.join();
    EXPECT_EQ(done[0], 20);
    EXPECT_EQ(done[1], 20);
}
} // namespace
