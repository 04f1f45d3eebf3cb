// Sending the shown picture by mail: the host mail client gets exactly the attach switch and
// the host path of the export.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../actions/shot_pixels.h"
#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
const char* send = "tap 120 150 150\nwait 300\n" // the bars
                   "tap 120 292 60\nwait 500\n"  // menu
                   "tap 120 225 60\nwait 500\n"; // "Send..."

// A stand-in mail client that writes each argument it gets on a line of its own.
std::string writeRecorder(Scenario& scenario) {
    std::string recorder = scenario.device().base() + "/mail client";
    writeHostFile(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                scenario.device().base() + "/argv.txt\"\n");
    chmod(recorder.c_str(), 0755);
    return recorder;
}

std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        std::string text = readHostFile(path);
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

} // namespace

TEST(ActionsMail, MailClientGetsTheAttachSwitchAndTheHostPathOfTheJpeg) {
    struct Case {
        const char* name;
        int zoomSteps;     // 12: the zoomed picture is taller than the screen
        int width, height; // of the attachment
    } cases[] = {{"plain viewer", 0, 240, 180}, {"zoomed", 12, 240, 320}};
    for (const Case& c : cases) {
        std::string zoom;
        for (int i = 0; i < c.zoomSteps; ++i) zoom += "key UP\n";
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeSolidBmp(scenario.device().pictures() + "/a.bmp", 1280, 960, 0x336699);
        setenv("ZAZ_MAIL_COMMAND", writeRecorder(scenario).c_str(), 1);
        ScenarioRun run = scenario.run(std::string(openFirst) + zoom + send + "state s.json\n");
        unsetenv("ZAZ_MAIL_COMMAND");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string jpeg = scenario.device().program() + "/zyvs.jpg";
        EXPECT_EQ(waitForFile(scenario.device().base() + "/argv.txt"), "--attach\n" + jpeg + "\n");
        std::string bytes = readHostFile(jpeg);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
        ShotPixels bmp;
        ASSERT_TRUE(readBmp24(scenario.device().program() + "/zyvs.bmp", bmp));
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
        EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "overlayState"), "0");
    }
}
