// Sorting and refreshing the grid from its menu while the thumbnail pass runs: the pass stops,
// the grid is rebuilt, and a new pass draws every cell again.
#include <string>

#include <gtest/gtest.h>

#include "display/frame_buffer.h"
#include "platform/device_fs.h"
#include "platform/wide_string.h"
#include "raster/image.h"
#include "scenario.h"

namespace {

// The middle of grid cell i on a 240 x 320 screen at the top of the list.
int cellX(int i) {
    return 1 + (i % 4) * 60 + 29;
}
int cellY(int i) {
    return 210 - 160 + (i / 4) * 60 + 29;
}

} // namespace

TEST(GridResort, SortAndRefreshWhilePassesRun) {
    Scenario scenario;
    // Real photographs take long enough to decode that the menu acts during a pass.
    std::string copy =
        "i=0; for f in /usr/share/backgrounds/*.jpg; do i=$((i+1)); [ $i -le 12 ] && "
        "cp \"$f\" '" +
        scenario.device().pictures() + "'/; done; true";
    ASSERT_EQ(runCommand(copy), 0);
    ScenarioRun run = scenario.run("wait 100\n"
                                   "tap 120 290\nwait 600\n" // the grid's menu
                                   "tap 120 220\nwait 600\n" // Sort by Time
                                   "tap 120 290\nwait 600\n"
                                   "tap 120 254\nwait 600\n" // Refresh
                                   "tap 120 290\nwait 600\n"
                                   "tap 120 186\nwait 600\n" // Sort by Name
                                   "idle\nwait 200\nshot grid.png\nstate s.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string state = scenario.readJson("s.json");
    EXPECT_EQ(jsonValue(state, "uiState"), "1");
    EXPECT_EQ(jsonValue(state, "pictureCount"), "12");
    // Every cell holds a thumbnail again: its middle is not the plain background.
    FrameBuffer none;
    Image shot;
    std::u16string device = devicePathForHost(scenario.device().base() + "/grid.png");
    ASSERT_TRUE(shot.load(none, device.c_str(), 0, 0, 0, false));
    const uint16_t background = shot.pixels[cellY(12) * shot.width + cellX(12)];
    for (int i = 0; i < 12; ++i) {
        EXPECT_NE(shot.pixels[cellY(i) * shot.width + cellX(i)], background) << "cell " << i;
    }
}
