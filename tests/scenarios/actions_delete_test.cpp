// Deleting the shown picture from the viewer's menu, as a user does it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "../actions/shot_pixels.h"
#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

// qvga: 4 grid columns of 60 pixels from y 50; the picture menu has 5 entries from y 104.
std::string openCell(int index) {
    return "tap " + std::to_string((index % 4) * 60 + 30) + " " +
           std::to_string(50 + (index / 4) * 60 + 30) + " 60\nwait 300\n";
}
const char* menuAndDelete = "tap 120 150 150\nwait 300\n" // the bars come back
                            "tap 120 292 60\nwait 500\n"  // menu
                            "tap 120 176 60\nwait 500\n"  // "Delete"
                            "tap 65 292 60\nwait 1000\n"; // OK
const char* backToGrid =
    "tap 120 150 150\nwait 300\ntap 45 292 60\nwait 1000\nidle\nsleep 300\nidle\n";

std::string picturePath(Scenario& scenario, int i) {
    return scenario.device().pictures() + "/p" + std::to_string(i) + ".bmp";
}

void writePictures(Scenario& scenario, int count) {
    for (int i = 0; i < count; ++i)
        writeSolidBmp(picturePath(scenario, i), 320, 240, 0x102030 * (i + 1));
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string slotSizes(const std::string& state) {
    size_t at = state.find("\"slotSizes\": ");
    if (at == std::string::npos) return "(missing)";
    at += 13;
    return state.substr(at, state.find('\n', at) - at - 1);
}

// The title and the thumbnails of the repaired grid are what a fresh start over the folder as
// it is now draws. (The cells carry their stretch of background along when they move, so the
// gaps between thumbnails may differ.)
bool gridIsFresh(Scenario& scenario, const std::string& shotName, int pictureCount) {
    ScenarioRun run = scenario.run("wait 300\nidle\nsleep 300\nidle\nshot fresh.png\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ShotPixels repaired, fresh;
    if (!readShot(scenario.device().base() + "/" + shotName, repaired) ||
        !readShot(scenario.device().base() + "/fresh.png", fresh) ||
        !sameRect(repaired, fresh, 0, 30, 240, 50))
        return false;
    // Every cell of the first four rows that should hold a thumbnail (58 x 58 at 1 + 60 c).
    for (int i = 0; i < pictureCount && i < 16; ++i) {
        const int x = 1 + (i % 4) * 60;
        const int y = 50 + (i / 4) * 60;
        if (y + 58 > 270) break;
        if (!sameRect(repaired, fresh, x, y, x + 58, y + 58)) return false;
    }
    return true;
}

} // namespace

TEST(ActionsDelete, RemovesTheShownPictureAndShowsItsNeighbour) {
    struct Case {
        const char* name;
        int count;
        int index;
        const char* uiState;
        const char* shownIndex;
        const char* shownPath; // below the pictures folder
        const char* slots;
    } cases[] = {
        {"only picture", 1, 0, "1", "0", "", nullptr},
        {"first of three", 3, 0, "2", "0", "p1.bmp", nullptr},
        {"last of three", 3, 2, "2", "1", "p1.bmp", "[[240,180],[240,180],[240,320]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writePictures(scenario, c.count);
        std::string script = "wait 300\nidle\n" + openCell(c.index) + menuAndDelete;
        script += "state after.json\n";
        if (c.count > 1) script += backToGrid;
        script += "wait 300\nshot grid.png\n";
        ScenarioRun run = scenario.run(script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_FALSE(exists(picturePath(scenario, c.index)));
        std::string state = scenario.readJson("after.json");
        EXPECT_EQ(jsonValue(state, "uiState"), c.uiState);
        EXPECT_EQ(jsonValue(state, "overlayState"), "0");
        EXPECT_EQ(jsonValue(state, "pictureCount"), std::to_string(c.count - 1));
        EXPECT_EQ(jsonValue(state, "shownIndex"), c.shownIndex);
        std::string shown = jsonValue(state, "shownPath");
        if (*c.shownPath == 0) {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_EQ(shown.substr(shown.rfind('\\') + 1), c.shownPath);
        }
        if (c.slots != nullptr) {
            EXPECT_EQ(slotSizes(state), c.slots);
        }
        // The repaired grid (cells moved up, new title) is the grid a fresh start draws.
        EXPECT_TRUE(gridIsFresh(scenario, "grid.png", c.count - 1));
    }
}

TEST(ActionsDelete, WhileThumbnailsAreBuiltThePassStopsAndANewOneFillsTheGrid) {
    Scenario scenario;
    for (int i = 0; i < 12; ++i)
        writeSolidBmp(picturePath(scenario, i), 1600, 1200, 0x101010 * (i + 1));
    // No idle before the tap: the first pass is still running.
    std::string script = "wait 300\n" + openCell(1) + menuAndDelete + "state after.json\n";
    script += std::string(backToGrid) + "wait 300\nstate grid.json\nshot grid.png\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(exists(picturePath(scenario, 1)));
    std::string state = scenario.readJson("after.json");
    EXPECT_EQ(jsonValue(state, "pictureCount"), "11");
    EXPECT_EQ(jsonValue(state, "shownIndex"), "0");
    EXPECT_TRUE(gridIsFresh(scenario, "grid.png", 11));
}

TEST(ActionsDelete, ReadOnlyFileReportsAccessDeniedAndKeepsTheList) {
    Scenario scenario;
    writePictures(scenario, 2);
    ASSERT_EQ(chmod(picturePath(scenario, 0).c_str(), 0444), 0);
    std::string script = "wait 300\nidle\n" + openCell(0) + menuAndDelete + "state after.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Deletion Failed - Access is denied."), std::string::npos)
        << run.output;
    EXPECT_TRUE(exists(picturePath(scenario, 0)));
    std::string state = scenario.readJson("after.json");
    EXPECT_EQ(jsonValue(state, "pictureCount"), "2");
    EXPECT_EQ(jsonValue(state, "shownIndex"), "0");
    EXPECT_EQ(jsonValue(state, "uiState"), "2");
}
