// The wallpaper actions: the Today screen's and the lock-screen program's, as a user sets them.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../actions/shot_pixels.h"
#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

// qvga: the first thumbnail; the bars back; the menus' entries (5 in the viewer's menu from
// y 104, 4 in the grid's from y 138); the choice bar's Portrait and Landscape buttons.
const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
const char* showBars = "tap 120 150 150\nwait 300\n";
// In the viewer this tap needs the bars on screen, so the viewer tests put showBars before it. The
// grid test uses it directly.
const char* openMenu = "tap 120 292 60\nwait 500\n";
// Entries count from 0 and are 34 pixels apart; the added 4 and 15 put the tap inside the row.
// viewerEntry(1) gives 104 + 4 + 34 + 15 = 157.
std::string viewerEntry(int i) {
    return "tap 120 " + std::to_string(104 + 4 + i * 34 + 15) + " 60\nwait 500\n";
}
// This menu has one entry fewer and starts 34 pixels lower, so both menus end at the same height:
// 138 + 4 * 34 and 104 + 5 * 34 are both 274. gridEntry(0) therefore taps y 157, the same point as
// viewerEntry(1), and the open menu decides what the tap means.
std::string gridEntry(int i) {
    return "tap 120 " + std::to_string(138 + 4 + i * 34 + 15) + " 60\nwait 500\n";
}
const char* portrait = "tap 45 292 60\nwait 500\n";
// The same tap as openMenu: it picks Landscape because the choice bar has taken the place of the
// button bar by then. Landscape ends up in the registry value WallpaperL, Portrait in Wallpaper.
const char* landscape = "tap 120 292 60\nwait 500\n";

// Reads the value with the zaz-reg tool. The key is quoted so that the shell leaves its
// backslashes and spaces alone, while value goes in bare and must be a plain word. A failing exit
// code becomes "(missing)", which the tests compare against to show that nothing was written.
std::string registryValue(Scenario& scenario, const std::string& key, const std::string& value) {
    std::string out;
    if (runCommand(scenario.tool("zaz-reg") + " get '" + key + "' " + value + " 2>&1", &out) != 0)
        return "(missing)";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The lock-screen stand-in listening for the whole run; its output once stopped.
class Listener {
  public:
    // Starts zave in the background and returns once it is ready, so it has to be constructed
    // before the scenario runs or early messages would be missed. There is no destructor that ends
    // the process: each test calls stop() before its first assertion, which could leave the test
    // early.
    explicit Listener(Scenario& scenario) : out_(scenario.device().base() + "/zave.out") {
        std::string pidText;
        // The output of zave goes to the file, which leaves the process id printed by echo as the
        // text that comes back.
        runCommand(scenario.tool("zave") + " listen --seconds 60 >'" + out_ + "' 2>&1 & echo $!",
                   &pidText);
        pid_ = static_cast<pid_t>(std::stol(pidText));
        // Polls for the ready line up to 500 times with 10 ms between, about 5 seconds, and then
        // carries on either way.
        for (int i = 0; i < 500 && readHostFile(out_).find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The first pause lets messages still on their way arrive, the second lets zave finish writing
    // after the signal. The process was started by the shell and is not a child of the test, so it
    // can't be waited for directly.
    std::string stop() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid_, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return readHostFile(out_);
    }

  private:
    std::string out_;
    pid_t pid_ = -1;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

// A 640 x 480 picture fitted to a 240 pixel wide screen is 240 * 480 / 640 = 180 high; at 480 wide
// it is 360. Reading the file with the BMP reader is what shows its format despite the name.
TEST(ActionsWallpaper, TodayWallpaperIsABmpOfTheFittedPictureUnderAJpgName) {
    struct Case {
        const char* device;
        const char* file;
        const char* dpi;
        int width, height; // the fitted picture in frame pixels
    } cases[] = {{"qvga", "stwater_240_320.jpg", "96", 240, 180},
                 {"vga-doubled", "stwater_480_640.jpg", "192", 480, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Scenario scenario(false, c.device);
        writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
        Listener listener(scenario);
        ScenarioRun run = scenario.run(std::string(openFirst) + showBars + openMenu +
                                       viewerEntry(1) + "sleep 200\n");
        std::string heard = listener.stop();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ShotPixels wallpaper;
        ASSERT_TRUE(readBmp24(scenario.device().root() + "/Windows/" + c.file, wallpaper));
        EXPECT_EQ(wallpaper.width, c.width);
        EXPECT_EQ(wallpaper.height, c.height);
        // Both colours are reduced to 16-bit 5-6-5 first, so low bits lost on the way to the file
        // don't count as a difference.
        EXPECT_EQ(rgb565Of(wallpaper.at(10, 10)), rgb565Of(0x336699));
        const std::string today = "HKCU\\Software\\Microsoft\\Today";
        EXPECT_EQ(registryValue(scenario, today, "Wall"), std::string("\\windows\\") + c.file);
        EXPECT_EQ(registryValue(scenario, today, "UseStartImage"), "1");
        EXPECT_EQ(registryValue(scenario, today, "DPI"), c.dpi);
        EXPECT_EQ(count(heard, "26 wParam=242 lParam=0 window=Divedi"), 1u) << heard;
    }
}

// Without zoom no crop is needed: the registry names the user's own file and no zyvp.bmp appears
// in the program folder.
TEST(ActionsWallpaper, ZaveWallpaperFromTheViewerIsThePictureItself) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
    Listener listener(scenario);
    ScenarioRun run = scenario.run(std::string(openFirst) + showBars + openMenu + viewerEntry(0) +
                                   portrait + "sleep 200\nstate s.json\n");
    std::string heard = listener.stop();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Dizez\\Zave", "Wallpaper"),
              "\\My Documents\\My Pictures\\a.bmp");
    EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Dizez\\Zave", "WallpaperL"), "(missing)");
    EXPECT_NE(access((scenario.device().program() + "/zyvp.bmp").c_str(), F_OK), 0);
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "overlayState"), "0");
    // Positions in the output stand for the order of arrival. Both are checked against npos as
    // well, since a missing second message would still satisfy the less-than check.
    size_t first = heard.find("32809 wParam=0 lParam=0 window=Divedi");
    size_t second = heard.find("32810 wParam=0 lParam=0 window=Zave");
    EXPECT_NE(first, std::string::npos) << heard;
    EXPECT_NE(second, std::string::npos) << heard;
    EXPECT_LT(first, second);
}

TEST(ActionsWallpaper, ZaveWallpaperFromZoomStoresTheVisibleScreen) {
    struct Case {
        const char* name;
        int steps; // zoom steps in: all the way or part way
    } cases[] = {{"full zoom", 30}, {"part way", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario; // no zave running: the value is written all the same
        // A gradient makes a crop taken from the wrong place visible; in a solid colour any offset
        // would match.
        writeGradientBmp(scenario.device().pictures() + "/a.bmp", 640, 480);
        std::string script = std::string(openFirst);
        for (int i = 0; i < c.steps; ++i) script += "key UP\n";
        // The wait lets the picture come to rest, so that the state, the shot and the later crop
        // show the same position. Both are taken before the bars and the menu cover the picture.
        script += "drag 160 200 60 150 300 10\nwait 1000\nstate z.json\nshot z.png\n";
        script += std::string(showBars) + openMenu + viewerEntry(0) + landscape;
        ScenarioRun run = scenario.run(script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Dizez\\Zave", "WallpaperL"),
                  "\\Program Files\\ZAZ\\zyvl.bmp");
        std::string zoom = scenario.readJson("z.json");
        ASSERT_EQ(jsonValue(zoom, "uiState"), "3");
        // A negative panY means the top of the picture lies above the screen. Without this a crop
        // that ignored the pan could pass.
        ASSERT_LT(std::stoi(jsonValue(zoom, "panY")), 0);
        ShotPixels crop, shot;
        ASSERT_TRUE(readBmp24(scenario.device().program() + "/zyvl.bmp", crop));
        ASSERT_TRUE(readShot(scenario.device().base() + "/z.png", shot));
        ASSERT_EQ(crop.width, 240);
        ASSERT_EQ(crop.height, 320);
        // Below the status bar, above the button bar and left of the zoom indicator the
        // screen shows only the picture.
        int differing = 0;
        for (int y = 30; y < 260; ++y)
            for (int x = 0; x < 228; ++x)
                if (rgb565Of(crop.at(x, y)) != rgb565Of(shot.at(x, y))) ++differing;
        EXPECT_EQ(differing, 0) << "zoom " << jsonValue(zoom, "zoomWidth") << " pan "
                                << jsonValue(zoom, "panX") << "," << jsonValue(zoom, "panY");
    }
}

TEST(ActionsWallpaper, ZoomedNarrowPictureIsCroppedToThePictureNotPastIt) {
    Scenario scenario;
    writeGradientBmp(scenario.device().pictures() + "/a.bmp", 60, 480);
    std::string script = std::string(openFirst);
    for (int i = 0; i < 30; ++i) script += "key UP\n";
    script += "wait 300\nstate z.json\nshot z.png\n";
    script += std::string(showBars) + openMenu + viewerEntry(0) + portrait;
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string zoom = scenario.readJson("z.json");
    ASSERT_EQ(jsonValue(zoom, "uiState"), "3");
    // A positive panX is the empty strip left of the picture, so crop column x belongs to screen
    // column x + panX. With a panX of 90, say, column 0 is compared with screen column 90.
    const int panX = std::stoi(jsonValue(zoom, "panX"));
    const int zoomWidth = std::stoi(jsonValue(zoom, "zoomWidth"));
    ASSERT_GT(panX, 0); // the picture is narrower than the screen
    EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Dizez\\Zave", "Wallpaper"),
              "\\Program Files\\ZAZ\\zyvp.bmp");
    ShotPixels crop, shot;
    ASSERT_TRUE(readBmp24(scenario.device().program() + "/zyvp.bmp", crop)) << run.output;
    ASSERT_TRUE(readShot(scenario.device().base() + "/z.png", shot));
    EXPECT_EQ(crop.width, zoomWidth);
    EXPECT_EQ(crop.height, 320);
    int differing = 0;
    for (int y = 30; y < 260; ++y)
        for (int x = 0; x < crop.width && x + panX < 240; ++x)
            if (rgb565Of(crop.at(x, y)) != rgb565Of(shot.at(x + panX, y))) ++differing;
    EXPECT_EQ(differing, 0);
}

// The script never taps a thumbnail, so the grid's menu opens and the choice applies to the
// folder. One 32811 message takes the place of the 32809 and 32810 pair sent for a single picture.
TEST(ActionsWallpaper, FolderWallpaperStoresTheFolderWithABackslash) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
    Listener listener(scenario);
    ScenarioRun run = scenario.run(std::string("wait 300\nidle\n") + openMenu + gridEntry(0) +
                                   landscape + "sleep 200\n");
    std::string heard = listener.stop();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Dizez\\Zave", "WallpaperL"),
              "\\My Documents\\My Pictures\\");
    EXPECT_EQ(count(heard, "32811 wParam=0 lParam=0 window=Divedi"), 1u) << heard;
    EXPECT_EQ(count(heard, "32809 "), 0u);
    EXPECT_EQ(count(heard, "32810 "), 0u);
}

TEST(ActionsWallpaper, TodayWallpaperSkipsOnlyLowercaseGifNames) {
    // A 1 x 1 GIF picture.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                          "\x21\xF9\x04\x01\x00\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00"
                          "\x00\x02\x02\x44\x01\x00\x3B",
                          43);
    struct Case {
        const char* name;
        bool written;
    } cases[] = {{"x.gif", false}, {"X.GIF", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeHostFile(scenario.device().pictures() + "/" + c.name, gif);
        ScenarioRun run = scenario.run(std::string(openFirst) + showBars + openMenu +
                                       viewerEntry(1) + "state s.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // State 2 is the open viewer, so a missing wallpaper can't be explained by a picture that
        // failed to open.
        ASSERT_EQ(jsonValue(scenario.readJson("s.json"), "uiState"), "2");
        EXPECT_EQ(
            access((scenario.device().root() + "/Windows/stwater_240_320.jpg").c_str(), F_OK) == 0,
            c.written);
        EXPECT_EQ(registryValue(scenario, "HKCU\\Software\\Microsoft\\Today", "Wall") !=
                      "(missing)",
                  c.written);
    }
}
