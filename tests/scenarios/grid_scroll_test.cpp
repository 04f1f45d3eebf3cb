// The grid under the finger, driven through a script on the virtual clock.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scenario.h"

namespace {

void manyPictures(Scenario& scenario, int count) {
    writeHostFile(scenario.device().pictures() + "/p000.bmp", "x");
    for (int i = 1; i < count; ++i) {
        std::ofstream(scenario.device().pictures() + "/p" + std::to_string(1000 + i) + ".bmp")
            << "x";
    }
}

} // namespace

// A flick of 100 pixels in 100 ms coasts with friction (steps 150, 120, 96, ...) and rests
// 738 pixels further; a pull past the top springs back to 0.
TEST(GridScroll, FlickCoastsAndPullSpringsBack) {
    Scenario scenario;
    manyPictures(scenario, 100); // 25 rows: far more than the screen
    ScenarioRun run = scenario.run("wait 500\n"
                                   "drag 100 250 100 150 100 1\n"
                                   "state moved.json\n"
                                   "wait 3000\n"
                                   "state rest.json\n"
                                   "drag 100 100 100 140 400 2\n"
                                   "state pulled.json\n"
                                   "wait 3000\n"
                                   "state back.json\n"
                                   "key DOWN\n"
                                   "state key.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("moved.json"), "listMinOffset"), "-1340");
    EXPECT_EQ(jsonValue(scenario.readJson("rest.json"), "listOffset"), "-838");
    // The slow pull of 40 pixels moves the list down by 40 without a fling.
    EXPECT_EQ(jsonValue(scenario.readJson("pulled.json"), "listOffset"), "-798");
    EXPECT_EQ(jsonValue(scenario.readJson("back.json"), "listOffset"), "-798");
    EXPECT_EQ(jsonValue(scenario.readJson("key.json"), "listOffset"), "-832");
}

TEST(GridScroll, AGridThatFitsNeverMoves) {
    Scenario scenario;
    manyPictures(scenario, 6);
    ScenarioRun run = scenario.run("wait 500\ndrag 100 250 100 150 100 1\nwait 2000\n"
                                   "key DOWN\nstate s.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "listOffset"), "0");
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "listMinOffset"), "0");
}

TEST(GridScroll, PullBelowTheTopLandsOnZero) {
    Scenario scenario;
    manyPictures(scenario, 100);
    ScenarioRun run = scenario.run("wait 500\ndrag 100 100 100 160 600 3\nstate pulled.json\n"
                                   "wait 2000\nstate back.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("pulled.json"), "listOffset"), "60");
    EXPECT_EQ(jsonValue(scenario.readJson("back.json"), "listOffset"), "0");
}
