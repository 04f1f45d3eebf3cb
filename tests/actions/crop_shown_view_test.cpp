// What the crop of the shown picture holds, compared pixel for pixel with the screen it was
// taken from: the viewer zoomed part way, and a turned picture in the plain viewer, zoomed
// part way and zoomed all the way. The Today wallpaper serves as the crop's export (a BMP).
#include <string>

#include <gtest/gtest.h>

#include "../scenarios/scenario.h"
#include "shot_pixels.h"

namespace {

const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
// The bars, the picture menu and its "Set as Today Wallpaper" entry.
const char* todayWallpaper = "tap 120 150 150\nwait 300\ntap 120 292 60\nwait 500\n"
                             "tap 120 157 60\nwait 500\n";

void setAngle(Scenario& scenario, int angle) {
    ASSERT_EQ(runCommand(scenario.tool("zaz-reg") +
                         " set 'HKCU\\Software\\Dizez\\ZAZ' LastAngle dword1 " +
                         std::to_string(angle)),
              0);
}

struct Outcome {
    ShotPixels crop, shot;
    std::string state; // taken with the shot
};

// Opens the first picture, runs steps (zoom keys, drags), takes the shot and the state, then
// exports the crop.
bool cropAfter(Scenario& scenario, const std::string& steps, Outcome& out) {
    ScenarioRun run = scenario.run(std::string(openFirst) + steps +
                                   "wait 1000\nstate v.json\nshot v.png\n" + todayWallpaper);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    out.state = scenario.readJson("v.json");
    return run.exitCode == 0 &&
           readBmp24(scenario.device().root() + "/Windows/stwater_240_320.jpg", out.crop) &&
           readShot(scenario.device().base() + "/v.png", out.shot);
}

int number(const std::string& state, const char* name) {
    return std::stoi(jsonValue(state, name));
}

// The pixels of the crop that differ from the screen where the crop lies at (left, top),
// inside the rows and columns given (clipped to the screen).
int differingPixels(const Outcome& o, int left, int top, int x0, int y0, int x1, int y1) {
    int differing = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int sx = x + left, sy = y + top;
            if (x >= o.crop.width || y >= o.crop.height || sx < 0 || sy < 0 || sx >= o.shot.width ||
                sy >= o.shot.height)
                continue;
            if (rgb565Of(o.crop.at(x, y)) != rgb565Of(o.shot.at(sx, sy))) ++differing;
        }
    return differing;
}

std::string zoomSteps(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "key UP\n";
    return s;
}

} // namespace

TEST(CropShownView, PartWayZoomMatchesTheScreen) {
    Scenario scenario;
    writeGradientBmp(scenario.device().pictures() + "/a.bmp", 640, 480);
    Outcome o;
    ASSERT_TRUE(cropAfter(scenario, zoomSteps(12) + "drag 160 200 60 150 300 10\n", o));
    const int zoomWidth = number(o.state, "zoomWidth");
    ASSERT_EQ(jsonValue(o.state, "uiState"), "3");
    ASSERT_GT(zoomWidth, 240);
    ASSERT_LT(zoomWidth, number(o.state, "frameWidth") * 3); // not at the full size
    ASSERT_LT(number(o.state, "panY"), 0);
    ASSERT_EQ(o.crop.width, 240);
    ASSERT_EQ(o.crop.height, 320);
    // Below the status bar, above the button bar and left of the zoom indicator.
    EXPECT_EQ(differingPixels(o, 0, 0, 0, 30, 228, 260), 0)
        << "zoom " << zoomWidth << " pan " << jsonValue(o.state, "panX") << ","
        << jsonValue(o.state, "panY");
}

TEST(CropShownView, TurnedPictureIsCroppedAsTheScreenShowsIt) {
    struct Case {
        const char* name;
        int angle;
        int zoomSteps;     // 0: the plain viewer; 30: zoomed all the way
        int width, height; // of the crop
    } cases[] = {
        {"plain, clockwise", 1, 0, 240, 320},        {"plain, half", 2, 0, 240, 180},
        {"part way, clockwise", 1, 8, 240, 320},     {"part way, anticlockwise", 4, 8, 240, 320},
        {"all the way, clockwise", 1, 30, 240, 320}, {"all the way, half", 2, 30, 240, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeGradientBmp(scenario.device().pictures() + "/a.bmp", 640, 480);
        setAngle(scenario, c.angle);
        Outcome o;
        std::string steps = zoomSteps(c.zoomSteps);
        if (c.zoomSteps != 0) steps += "drag 160 200 60 150 300 10\n";
        ASSERT_TRUE(cropAfter(scenario, steps, o));
        ASSERT_EQ(jsonValue(o.state, "pictureAngle"), std::to_string(c.angle));
        EXPECT_EQ(o.crop.width, c.width);
        EXPECT_EQ(o.crop.height, c.height);
        if (c.zoomSteps == 0) {
            // The fitted picture lies centred with the bars hidden.
            const int left = (240 - o.crop.width) / 2, top = (320 - o.crop.height) / 2;
            EXPECT_EQ(differingPixels(o, left, top, 0, 0, o.crop.width, o.crop.height), 0);
        } else {
            EXPECT_EQ(jsonValue(o.state, "uiState"), "3");
            EXPECT_EQ(differingPixels(o, 0, 0, 0, 30, 228, 260), 0)
                << "zoom " << jsonValue(o.state, "zoomWidth") << "x"
                << jsonValue(o.state, "zoomHeight") << " pan " << jsonValue(o.state, "panX") << ","
                << jsonValue(o.state, "panY");
        }
    }
}

TEST(CropShownView, PlainViewerCropIsTheWholeFittedPictureAfterOtherViews) {
    // Values of an earlier view stay in the zoom globals: the pan of a zoom that was left, the
    // zoom size of a crop of another picture. The crop is still what the viewer shows.
    struct Case {
        const char* name;
        std::string steps;
        int width, height;
    } cases[] = {
        {"after a zoom", zoomSteps(12) + "drag 160 200 60 150 300 10\nwait 500\nkey RETURN\n", 240,
         180},
        {"after a crop of the picture before", std::string(todayWallpaper) + "key RIGHT\n", 240,
         320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeGradientBmp(scenario.device().pictures() + "/a.bmp", 640, 480);
        writeGradientBmp(scenario.device().pictures() + "/b.bmp", 480, 640);
        Outcome o;
        ASSERT_TRUE(cropAfter(scenario, c.steps, o));
        ASSERT_EQ(jsonValue(o.state, "uiState"), "2");
        EXPECT_EQ(o.crop.width, c.width);
        EXPECT_EQ(o.crop.height, c.height);
        const int left = (240 - o.crop.width) / 2, top = (320 - o.crop.height) / 2;
        EXPECT_EQ(differingPixels(o, left, top, 0, 0, o.crop.width, o.crop.height), 0);
    }
}
