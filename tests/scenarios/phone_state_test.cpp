// The status bar following the phone: tools/zave changes the phone's state values and sends
// the status messages to a running zaz; the motion sensor and the wheel on a phone that has
// them.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../screens/test_pictures.h"
#include "display/frame_buffer.h"
#include "platform/wide_string.h"
#include "raster/colour.h"
#include "raster/image.h"
#include "scenario.h"

namespace {

bool waitForProgramWindow(Scenario& scenario) {
    for (int i = 0; i < 200; ++i) {
        if (runCommand(scenario.tool("zave") + " send 0 0 0") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// A screenshot of the run, each pixel back in RGB565.
struct Shot {
    Image image;
    bool load(const std::string& hostPath) {
        std::u16string path = utf8ToUtf16("\\Host" + hostPath);
        for (char16_t& c : path)
            if (c == u'/') c = u'\\';
        return image.load(frameBuffer, path.c_str(), 0, 0, 0, false) && image.width == 240;
    }
    uint16_t at(int x, int y) const { return image.pixels[y * image.width + x]; }
};

// The array "statusIconSlots" as written.
std::string iconSlots(const std::string& state) {
    size_t at = state.find("\"statusIconSlots\": ");
    if (at == std::string::npos) return "(missing)";
    at += 19;
    return state.substr(at, state.find(']', at) + 1 - at);
}

constexpr int fillX = 221; // the battery fill's first column on a 240-pixel screen
constexpr int fillY = 7;   // a row inside the fill

} // namespace

// zave's status messages and phone values change the bar in the next frame.
TEST(PhoneState, ZaveCommandsChangeTheStatusBar) {
    Scenario scenario;
    const std::string base = scenario.device().base();
    // Each step sleeps in real time so that zave's messages of that step arrive first.
    std::string script = "wait 600\nstate s0.json\nshot s0.png\nsleep 2500\nwait 100\n";
    script += "state s1.json\nshot s1.png\nsleep 2500\nwait 100\n";
    script += "state s2.json\nshot s2.png\nsleep 2500\nwait 100\n";
    script += "state s3.json\nshot p1.png\nwait 450\nshot p2.png\nwait 450\nshot p3.png\nwait "
              "450\nshot p4.png\nsleep 2500\nwait 100\n";
    script += "state s4.json\nquit\n";
    scenario.start(script);
    ASSERT_TRUE(waitForProgramWindow(scenario));
    auto zave = [&](const std::string& args) {
        EXPECT_EQ(runCommand(scenario.tool("zave") + " " + args), 0) << args;
    };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); };
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    zave("battery 15 0");
    zave("send 32778 0x155 0");
    zave("set bluetooth on wifi on data 1 ring 1");
    pause();
    zave("battery 100 1");
    zave("set wifi off headset on");
    pause();
    zave("battery 99 1");
    zave("set flight on");
    pause();
    zave("set flight off operator 'Far Away Telecom' ring 5");
    ScenarioRun run = scenario.finish();
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // A new device: the seeded values.
    std::string s0 = scenario.readJson("s0.json");
    EXPECT_EQ(jsonValue(s0, "operatorText"), "ZAZ Mobile");
    EXPECT_EQ(iconSlots(s0), "[2,0,0,0,0]");
    EXPECT_EQ(jsonValue(s0, "batteryLevel"), "0");
    EXPECT_EQ(jsonValue(s0, "signalBars"), "0");
    std::string clock = jsonValue(s0, "clockText");
    EXPECT_TRUE(clock.size() >= 4 && clock.find(':') != std::string::npos) << clock;

    std::string s1 = scenario.readJson("s1.json");
    EXPECT_EQ(jsonValue(s1, "batteryLevel"), "15");
    EXPECT_EQ(jsonValue(s1, "chargeState"), "0");
    EXPECT_EQ(jsonValue(s1, "signalBars"), "5") << "only the low byte of 0x155 counts";
    EXPECT_EQ(iconSlots(s1), "[3,4,5,0,7]");

    std::string s2 = scenario.readJson("s2.json");
    EXPECT_EQ(jsonValue(s2, "chargeState"), "2");
    EXPECT_EQ(iconSlots(s2), "[3,4,0,6,7]");

    std::string s3 = scenario.readJson("s3.json");
    EXPECT_EQ(jsonValue(s3, "chargeState"), "1");
    EXPECT_EQ(jsonValue(s3, "operatorText"), "Flight Mode");

    std::string s4 = scenario.readJson("s4.json");
    EXPECT_EQ(jsonValue(s4, "operatorText"), "Far Away Telecom");
    EXPECT_EQ(iconSlots(s4), "[1,4,0,6,7]");

    // The battery fill: red, 2 pixels at 28/32 over what was there; green, 14 pixels, opaque
    // and steady when full; pulsing while charging below full.
    Shot before, low, full, pulse[4];
    ASSERT_TRUE(before.load(base + "/s0.png"));
    ASSERT_TRUE(low.load(base + "/s1.png"));
    ASSERT_TRUE(full.load(base + "/s2.png"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pulse[i].load(base + "/p" + std::to_string(i + 1) + ".png"));
    for (int x = fillX; x < fillX + 2; ++x)
        EXPECT_EQ(low.at(x, fillY), mixColour(rgb565(230, 0, 0), before.at(x, fillY), 28)) << x;
    EXPECT_EQ(low.at(fillX + 2, fillY), before.at(fillX + 2, fillY)) << "past the fill";
    for (int x = fillX; x < fillX + 14; ++x) EXPECT_EQ(full.at(x, fillY), rgb565(0, 230, 20)) << x;
    // The pulse stays opaque for 14 of its 43 frames: shots 10 frames apart cannot all match.
    bool changes = false;
    for (int i = 1; i < 4; ++i) changes |= pulse[i].at(fillX, fillY) != pulse[0].at(fillX, fillY);
    EXPECT_TRUE(changes) << "99 % charging pulses";
}

namespace {

const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 200\n";

// Sensor reports and wheel steps on the phone with both, then the orderly quit.
const char* sensorScript = "sensor 0x10\nwait 300\nstate a.json\n"
                           "sensor 0x12\nwait 1000\nstate b.json\n"
                           "sensor 0x13\nwait 1000\nstate c.json\n"
                           "sensor 0\nwait 300\nsensor 0x12\nwait 1000\nstate d.json\n"
                           "sensor 0x11\nwait 1000\nstate e.json\n"
                           "wheel cw\nwait 300\nstate z1.json\n"
                           "wheel cw\nwait 300\nstate z2.json\n"
                           "wheel ccw\nwait 300\nstate z3.json\n"
                           "key F3\nwait 3000\n";

void turnDebugOn(Scenario& scenario) {
    ASSERT_EQ(
        runCommand(scenario.tool("zaz-reg") + " set 'HKCU\\Software\\Dizez\\ZAZ' DebugOn dword1 1"),
        0);
}

} // namespace

TEST(SensorScenario, SensorTurnsAndWheelZoomsWithDebugOn) {
    Scenario scenario(false, "htc-touch");
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
    turnDebugOn(scenario);
    ScenarioRun run = scenario.run(std::string(openFirst) + sensorScript);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct Expect {
        const char* file;
        const char* angle;
    } turns[] = {
        {"a.json", "0"}, // the first report is the reference
        {"b.json", "1"}, // 0 to 2: clockwise
        {"c.json", "1"}, // 2 to 3: the same pair
        {"d.json", "1"}, // after 0 the next report is the reference again
        {"e.json", "2"}, // 2 to 1: clockwise
    };
    for (const Expect& e : turns) {
        std::string state = scenario.readJson(e.file);
        EXPECT_EQ(jsonValue(state, "pictureAngle"), e.angle) << e.file;
        EXPECT_EQ(jsonValue(state, "uiState"), "2") << e.file;
    }
    std::string z1 = scenario.readJson("z1.json"), z2 = scenario.readJson("z2.json"),
                z3 = scenario.readJson("z3.json");
    EXPECT_EQ(jsonValue(z1, "uiState"), "3") << "the wheel zooms in the viewer";
    int w1 = std::stoi(jsonValue(z1, "zoomWidth")), w2 = std::stoi(jsonValue(z2, "zoomWidth")),
        w3 = std::stoi(jsonValue(z3, "zoomWidth"));
    EXPECT_GT(w1, 240);
    EXPECT_GT(w2, w1) << "and steps in the zoom";
    EXPECT_LT(w3, w2);
    std::string log = scenario.logMessages();
    for (const char* line :
         {"Init GSensor 1", "Init SensorGesture 1", "Close GSensor 1", "Close SensorGesture 1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(SensorScenario, NothingIsProbedOrLoggedWithDebugOff) {
    Scenario scenario(false, "htc-touch");
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
    ScenarioRun run = scenario.run(std::string(openFirst) + sensorScript);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* file : {"e.json", "z3.json"}) {
        std::string state = scenario.readJson(file);
        EXPECT_EQ(jsonValue(state, "pictureAngle"), "0") << file;
        EXPECT_EQ(jsonValue(state, "uiState"), "2") << file;
    }
    std::string log = scenario.logMessages();
    EXPECT_EQ(log.find("GSensor"), std::string::npos) << log;
    EXPECT_EQ(log.find("SensorGesture"), std::string::npos) << log;
}

// zave's phone values are checked before anything is written, and are written even when zaz
// is not running, for it to read when it starts.
TEST(PhoneState, ZaveSetChecksItsArgumentsAndWritesWithoutZaz) {
    Scenario scenario;
    const std::string zave = scenario.tool("zave");
    for (const char* bad : {"set", "set flight", "set bogus 1", "set flight maybe",
                            "set signal 256", "set data -1", "set ring 1 wifi"}) {
        EXPECT_EQ(runCommand(zave + " " + bad), 2) << bad;
    }
    std::string output;
    EXPECT_EQ(runCommand(zave + " set operator 'Night Net' flight on", &output), 0) << output;
    ScenarioRun run = scenario.run("wait 300\nstate s.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "operatorText"), "Flight Mode");
    EXPECT_EQ(runCommand(zave + " set flight off"), 0);
    run = scenario.run("wait 300\nstate s.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "operatorText"), "Night Net");
    EXPECT_EQ(runCommand(zave + " set operator --none"), 0);
    run = scenario.run("wait 300\nstate s.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "operatorText"), "No Service");
}
