// The sample gallery: every picture is written and opens in the program at its size.
#include <string>

#include <gtest/gtest.h>

#include "display/frame_buffer.h"
#include "platform/device_fs.h"
#include "raster/image.h"
#include "test_device.h"

TEST(SampleGallery, EveryPictureOpensAtItsSize) {
    TestDevice device;
    const std::string folder = device.pictures() + "/Samples";
    // Writes the gallery once into the test device; the checks below all read these files.
    ASSERT_EQ(runCommand(std::string(ZAZ_BINARY_DIR) + "/zaz-samples '" + folder + "'"), 0);
    // The sizes must match what zaz-samples draws, so a picture changed there is changed here too.
    // Both JPEG endings and portrait, landscape and square shapes occur.
    struct Expect {
        const char* file;
        int width, height;
    } pictures[] = {
        {"Sunrise.jpg", 1600, 1200},           {"Evening.jpg", 1200, 1600},
        {"Landscapes/Valley.jpg", 3000, 2000}, {"Landscapes/Meadow.jpg", 640, 480},
        {"Landscapes/Dunes.jpeg", 2048, 1152}, {"Landscapes/Lake.bmp", 800, 600},
        {"Patterns/Rings.png", 600, 600},      {"Patterns/Glow.png", 400, 300},
        {"Patterns/Weave.gif", 320, 240},      {"Patterns/Halo.gif", 240, 240},
        {"Patterns/Tiles.bmp", 160, 120},
    };
    FrameBuffer none;
    for (const Expect& e : pictures) {
        Image image;
        // The tool was given a host path, but load takes a path as the device sees it, so each
        // name is converted first.
        std::u16string path = devicePathForHost(folder + "/" + e.file);
        // Stops at the first picture that does not load, as its size would mean nothing.
        ASSERT_TRUE(image.load(none, path.c_str(), 0, 0, 0, false)) << e.file;
        EXPECT_EQ(image.width, e.width) << e.file;
        EXPECT_EQ(image.height, e.height) << e.file;
    }
    // The faded pictures carry transparency.
    Image glow;
    ASSERT_TRUE(
        glow.load(none, devicePathForHost(folder + "/Patterns/Glow.png").c_str(), 0, 0, 0, false));
    EXPECT_TRUE(glow.hasAlphaPlane());
    // Without a folder argument the tool must end with 2.
    EXPECT_EQ(runCommand(std::string(ZAZ_BINARY_DIR) + "/zaz-samples"), 2);
}
