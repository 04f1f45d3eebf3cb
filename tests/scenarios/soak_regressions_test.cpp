// Faults the soak found, each played out on its own.
#include <string>

#include <gtest/gtest.h>

#include "scenario.h"
#include "screens/test_pictures.h"

namespace {

// qvga: 4 grid columns of 60 pixels from y 50 + listOffset; the picture menu has 5 entries
// from y 104, "Delete" the third.
const char* deleteShown = "tap 120 150 150\nwait 300\n" // the bars come back
                          "tap 120 292 60\nwait 500\n"  // menu
                          "tap 120 176 60\nwait 500\n"  // "Delete"
                          "tap 65 292 60\nwait 1000\n"; // OK
const char* backToGrid = "tap 120 150 150\nwait 300\ntap 45 292 60\nwait 1500\n";

} // namespace

// Deleting keeps the scroll limits of the grid as it was laid out (its picture keeps its rows
// until the folder is read again). Two deletions from the end of a grid of three rows used to
// shrink the limits to those of two rows, which fit the screen: the grid, scrolled to its old
// end, could then not be scrolled back at all.
TEST(SoakRegressions, DeletingTwiceFromTheEndOfAScrolledGridLeavesItScrollable) {
    Scenario scenario;
    for (int i = 0; i < 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/p%d.bmp", i);
        writeSolidBmp(scenario.device().pictures() + name, 320, 240, 0x102030 * (i + 1));
    }
    // Scrolled to the end, the last picture lies at (30, 180).
    std::string script = "wait 300\nidle\ndrag 120 250 120 20 900 30\nwait 1500\n"
                         "state end.json\ntap 30 180 60\nwait 300\n";
    script += std::string(deleteShown) + deleteShown + backToGrid + "state back.json\n";
    script += "drag 120 100 120 250 900 30\nwait 1500\nstate top.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string end = scenario.readJson("end.json");
    EXPECT_EQ(jsonValue(end, "listMinOffset"), "-20");
    EXPECT_EQ(jsonValue(end, "listOffset"), "-20");
    std::string back = scenario.readJson("back.json");
    EXPECT_EQ(jsonValue(back, "uiState"), "1");
    EXPECT_EQ(jsonValue(back, "pictureCount"), "7");
    EXPECT_EQ(jsonValue(back, "listMinOffset"), "-20");
    EXPECT_EQ(jsonValue(back, "listOffset"), "-20");
    EXPECT_EQ(jsonValue(scenario.readJson("top.json"), "listOffset"), "0") << "scrolled back";
}
