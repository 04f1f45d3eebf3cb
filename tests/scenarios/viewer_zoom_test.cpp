// Zoom and turns of the shown picture, driven with keys and the finger.
#include <string>

#include <gtest/gtest.h>

#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

// Taps the centre of the first grid cell, so the scripts go on with picture 0 shown.
const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 200\n";

// A slow downward drag that starts at x: it turns the picture while the finger is down.
std::string flickDown(int x) {
    // Ten moves of 14 pixels, 20 ms apart, lead from y 60 to 200. The finger is lifted where the
    // last move ended, so the release adds no distance.
    std::string s = "down " + std::to_string(x) + " 60\n";
    for (int i = 1; i <= 10; ++i)
        s += "wait 20\nmove " + std::to_string(x) + " " + std::to_string(60 + 14 * i) + "\n";
    return s + "up " + std::to_string(x) + " 200\nwait 100\n";
}

// Returns the list as raw text, to compare all three sizes at once. The middle one is the shown
// picture, with the previous and the next on either side; a slot without a neighbour reports the
// full frame, 240 by 320.
std::string slotSizes(const std::string& state) {
    size_t at = state.find("\"slotSizes\": ");
    if (at == std::string::npos) return "(missing)";
    // Skips the 13 characters of the key, colon and space. The cut then ends one before the line
    // break to drop the comma, so the field must not be the last of the report.
    at += 13;
    return state.substr(at, state.find('\n', at) - at - 1);
}

} // namespace

// A 320 by 240 picture fits as 240 by 180. One key press changes each side by twice its 64th part,
// rounded down: 240 / 64 is 3 and 180 / 64 is 2, which gives 246 by 184 or 234 by 176.
TEST(ViewerZoom, KeysStartTheZoomJustAboveOrBelowTheFittedSize) {
    struct Case {
        const char* key;
        const char* width;
        const char* height;
    } cases[] = {{"UP", "246", "184"}, {"DOWN", "234", "176"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Scenario scenario;
        writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
        ScenarioRun run = scenario.run(std::string(openFirst) + "state v.json\nkey " + c.key +
                                       "\nstate z.json\nkey RETURN\nstate back.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(slotSizes(scenario.readJson("v.json")), "[[240,320],[240,180],[240,320]]");
        std::string zoom = scenario.readJson("z.json");
        EXPECT_EQ(jsonValue(zoom, "uiState"), "3");
        EXPECT_EQ(jsonValue(zoom, "zoomWidth"), c.width);
        EXPECT_EQ(jsonValue(zoom, "zoomHeight"), c.height);
        std::string back = scenario.readJson("back.json");
        EXPECT_EQ(jsonValue(back, "uiState"), "2");
        // Leaving the zoom clears its size, so 0 here means that no zoom is active.
        EXPECT_EQ(jsonValue(back, "zoomWidth"), "0");
    }
}

// The picture is smaller than the screen both ways, so after the drag it must rest at the centre:
// (240 - 102) / 2 = 69 across and (320 - 82) / 2 = 119 down.
TEST(ViewerZoom, NarrowPictureStaysCentredUnderTheFinger) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 100, 80, 0x336699);
    std::string script = std::string(openFirst) + "key UP\nstate z.json\n";
    script += "drag 100 150 20 100 300 10\nwait 500\nstate dragged.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* file : {"z.json", "dragged.json"}) {
        SCOPED_TRACE(file);
        std::string state = scenario.readJson(file);
        EXPECT_EQ(jsonValue(state, "zoomWidth"), "102"); // 100 + 2 x (100 / 64)
        EXPECT_EQ(jsonValue(state, "minPanX"), "69");
        EXPECT_EQ(jsonValue(state, "panX"), "69");
        EXPECT_EQ(jsonValue(state, "minPanY"), "119");
        EXPECT_EQ(jsonValue(state, "panY"), "119");
    }
}

// The flicks add up within one run, so their order matters: four in the right third come back to
// 0, and only then can the middle and left ones be judged from an unturned picture.
TEST(ViewerZoom, FlicksTurnByQuartersAndTheNextPageDecodesAnew) {
    Scenario scenario;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        writeSolidBmp(scenario.device().pictures() + "/" + name, 320, 240, 0x336699);
    std::string script = openFirst;
    for (int i = 0; i < 4; ++i)
        script += flickDown(220) + "state cw" + std::to_string(i) + ".json\n";
    // A flick in the middle third must not turn the picture.
    script += flickDown(120) + "state middle.json\n";
    script += flickDown(20) + "state ccw.json\n"; // the left third turns the other way
    script += "key RIGHT\nstate paged.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The angles are codes and not a count of quarters: the third turn is 4, which is also what
    // one turn the other way from 0 gives.
    const char* angles[] = {"1", "2", "4", "0"};
    for (int i = 0; i < 4; ++i) {
        std::string state = scenario.readJson("cw" + std::to_string(i) + ".json");
        EXPECT_EQ(jsonValue(state, "pictureAngle"), angles[i]) << i;
        EXPECT_EQ(jsonValue(state, "uiState"), "2");
    }
    EXPECT_EQ(jsonValue(scenario.readJson("middle.json"), "pictureAngle"), "0");
    std::string turned = scenario.readJson("ccw.json");
    EXPECT_EQ(jsonValue(turned, "pictureAngle"), "4");
    // Turned upright it no longer fills the frame, so it is decoded again for the turned box;
    // its neighbour was decoded before the turn.
    EXPECT_EQ(slotSizes(turned), "[[240,320],[240,320],[240,180]]");
    std::string paged = scenario.readJson("paged.json");
    EXPECT_EQ(jsonValue(paged, "shownIndex"), "1");
    // The first page after the turn decodes the new picture with the new angle.
    EXPECT_EQ(slotSizes(paged), "[[240,320],[240,320],[240,320]]");
}
