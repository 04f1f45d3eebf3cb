// contact-sheet as scripts/run uses it: the sheet's size for N frames, where each frame and its
// label land, the averaging of large frames, and the failures.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/shot_pixels.h"
#include "test_device.h"

namespace {

std::string contactSheet() {
    return std::string(ZAZ_BINARY_DIR) + "/contact-sheet";
}

// A w x h PNG; pixel(x, y) gives its 0xRRGGBB colour.
template <typename Pixel> void writeFrame(const std::string& path, int w, int h, Pixel pixel) {
    // Three bytes per pixel in R, G, B order without row padding; the zero row stride passed below
    // tells libpng to assume just that.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

// Gives each frame its own colour: frame 0 is 0x501010 and frame 4 is 0x905050. Up to index 10 no
// channel carries into the next.
uint32_t frameColour(int i) {
    return 0x101010u * static_cast<uint32_t>(i + 1) + 0x400000u;
}

constexpr uint32_t labelColour = 0xE0E0E0;

} // namespace

// With a margin and gap of 8 and a label strip of 18, a sheet is 8 + columns * (cellW + 8) wide
// and 8 + rows * (cellH + 26) high. Five 240 x 320 frames in four columns give 8 + 4 * 248 = 1000
// by 8 + 2 * 346 = 700. The cell takes the largest width and the largest height among the scaled
// frames, so a portrait beside a landscape makes it 320 x 320.
TEST(ContactSheet, SizeAndPlacesFollowTheFrames) {
    struct Size {
        int w, h;
    };
    struct Case {
        const char* what;
        std::vector<Size> frames;
        std::string options;
        int columns, cellW, cellH; // the cell each frame is centred in
        int sheetW, sheetH;
    } cases[] = {
        {"one frame", {{240, 320}}, "", 1, 240, 320, 256, 354},
        {"a full row",
         {{240, 320}, {240, 320}, {240, 320}, {240, 320}},
         "",
         4,
         240,
         320,
         1000,
         354},
        {"a second row",
         {{240, 320}, {240, 320}, {240, 320}, {240, 320}, {240, 320}},
         "",
         4,
         240,
         320,
         1000,
         700},
        {"large frames scaled down",
         {{480, 640}, {480, 640}, {480, 640}},
         "",
         3,
         240,
         320,
         752,
         354},
        {"portrait beside landscape", {{240, 320}, {320, 240}}, "", 2, 320, 320, 664, 354},
        {"two columns",
         {{240, 320}, {240, 320}, {240, 320}},
         "--columns 2 ",
         2,
         240,
         320,
         504,
         700},
        {"a smaller longest side", {{240, 320}}, "--longest 160 ", 1, 120, 160, 136, 194},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so a sheet from an earlier case cannot be read by mistake.
        TestDevice device;
        std::string command =
            contactSheet() + " " + c.options + "'" + device.base() + "/sheet.png'";
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const std::string frame = device.base() + "/" + std::to_string(i) + "-shot.png";
            // One solid colour per frame, so scaling cannot change the pixel checked at its
            // centre.
            writeFrame(frame, c.frames[i].w, c.frames[i].h,
                       [&](int, int) { return frameColour(static_cast<int>(i)); });
            command += " '" + frame + "'";
        }
        std::string output;
        ASSERT_EQ(runCommand(command, &output), 0) << output;
        ShotPixels sheet;
        ASSERT_TRUE(readShot(device.base() + "/sheet.png", sheet));
        EXPECT_EQ(sheet.width, c.sheetW);
        EXPECT_EQ(sheet.height, c.sheetH);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // Frames fill the sheet row by row: with four columns, frame 4 goes to column 0 of row
            // 1, at left 8 and top 8 + 346 = 354.
            const int column = static_cast<int>(i) % c.columns,
                      row = static_cast<int>(i) / c.columns;
            const int left = 8 + column * (c.cellW + 8), top = 8 + row * (c.cellH + 18 + 8);
            // The cell's centre lies inside the frame even when the frame is smaller than the
            // cell: 320 x 240 in a 320 x 320 cell leaves 40 empty rows above and below.
            EXPECT_EQ(sheet.at(left + c.cellW / 2, top + c.cellH / 2),
                      frameColour(static_cast<int>(i)))
                << "frame " << i;
            // One pixel of the exact label colour within the strip below the cell is enough; the
            // wording of the label is not checked.
            bool labelled = false;
            for (int y = top + c.cellH; y < top + c.cellH + 18; ++y)
                for (int x = left; x < left + c.cellW; ++x)
                    labelled |= sheet.at(x, y) == labelColour;
            EXPECT_TRUE(labelled) << "frame " << i;
        }
    }
}

// 640 x 480 is halved to 320 x 240, so each sheet pixel covers two black and two white ones. Their
// mean is 127.5, hence either 127 or 128 passes.
TEST(ContactSheet, LargeFramesAreAveragedNotSampled) {
    TestDevice device;
    const std::string frame = device.base() + "/checks.png";
    // Single-pixel black and white checks: any sampling gives black or white, averaging grey.
    writeFrame(frame, 640, 480, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
    ASSERT_EQ(runCommand(contactSheet() + " '" + device.base() + "/sheet.png' '" + frame + "'"), 0);
    ShotPixels sheet;
    ASSERT_TRUE(readShot(device.base() + "/sheet.png", sheet));
    ASSERT_EQ(sheet.width, 8 + 320 + 8);
    // Both steps are odd, so the points checked fall on even and odd rows and columns alike.
    for (int y = 8; y < 8 + 240; y += 17)
        for (int x = 8; x < 8 + 320; x += 13) {
            const uint32_t red = sheet.at(x, y) >> 16;
            EXPECT_TRUE(red >= 127 && red <= 128) << x << "," << y << ": " << red;
        }
}

// Exit code 2 stands for bad options and unusable frames, 3 for a sheet that cannot be written.
// The message is searched for anywhere in the output, which includes the error stream.
TEST(ContactSheet, BadInputIsRefusedAndNoSheetIsLeft) {
    TestDevice device;
    const std::string good = device.base() + "/good.png";
    writeFrame(good, 20, 20, [](int, int) { return 0x336699u; });
    writeHostFile(device.base() + "/fake.png", "not a picture at all");
    const std::string sheet = device.base() + "/sheet.png";
    struct Case {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {"'" + sheet + "'", 2, "at least one frame"},
        {"'" + sheet + "' '" + device.base() + "/fake.png'", 2, "fake.png: not a PNG"},
        {"'" + sheet + "' '" + device.base() + "/missing.png'", 2, "missing.png"},
        {"--columns 0 '" + sheet + "' '" + good + "'", 2, "--columns takes a number"},
        {"--longest 99999 '" + sheet + "' '" + good + "'", 2, "--longest takes a number"},
        {"--columns", 2, "--columns takes a number"},
        {"--shiny '" + sheet + "' '" + good + "'", 2, "unknown option --shiny"},
        {"'" + device.base() + "/no/such/folder/sheet.png' '" + good + "'", 3, "cannot write"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runCommand(contactSheet() + " " + c.args, &output), c.code) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
        // A missing sheet reads as an empty string and passes; only a file starting with the PNG
        // signature fails.
        EXPECT_NE(readHostFile(sheet).substr(0, 4), "\x89PNG") << c.args;
    }
}
