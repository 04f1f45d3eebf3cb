// Faults the soak found, each played out on its own.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "actions/shot_pixels.h"
#include "app/layout_metrics.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/wide_string.h"
#include "raster/image.h"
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

// A grid scrolled to its end that loses rows (two deletions, then a refresh that reads the
// smaller folder) stays within its ends. The deletions keep the limits of the grid as it was
// laid out (its picture keeps its rows until the folder is read again); they used to shrink
// them to those of two rows, which fit the screen, and a refresh did the same: the grid, left
// at its old end, could then not be scrolled back at all.
TEST(SoakRegressions, AGridThatLosesRowsStaysWithinItsEnds) {
    Scenario scenario;
    for (int i = 0; i < 9; ++i) {
        writeSolidBmp(scenario.device().pictures() + "/p" + std::to_string(i) + ".bmp", 320, 240,
                      0x102030 * (i + 1));
    }
    const char* toEnd = "drag 120 250 120 20 900 30\nwait 1500\n";
    const char* toTop = "drag 120 100 120 250 900 30\nwait 1500\n";
    // Scrolled to the end, the last picture lies at (30, 180).
    std::string script = std::string("wait 300\nidle\n") + toEnd + "state end.json\n";
    script += std::string("tap 30 180 60\nwait 300\n") + deleteShown + deleteShown + backToGrid;
    script += std::string("state back.json\n") + toTop + "state top.json\n" + toEnd;
    script += "tap 120 292 60\nwait 500\ntap 120 259 60\nwait 1000\nidle\n"; // "Refresh"
    script += std::string("state refreshed.json\n");
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct Expect {
        const char* file;
        const char* count;
        const char* minOffset;
        const char* offset;
    } expects[] = {
        {"end.json", "9", "-20", "-20"},
        {"back.json", "7", "-20", "-20"},
        {"top.json", "7", "-20", "0"}, // it still scrolls
        {"refreshed.json", "7", "0", "0"},
    };
    for (const Expect& e : expects) {
        std::string state = scenario.readJson(e.file);
        EXPECT_EQ(jsonValue(state, "uiState"), "1") << e.file;
        EXPECT_EQ(jsonValue(state, "pictureCount"), e.count) << e.file;
        EXPECT_EQ(jsonValue(state, "listMinOffset"), e.minOffset) << e.file;
        EXPECT_EQ(jsonValue(state, "listOffset"), e.offset) << e.file;
    }
}

// A pass asked for but not yet begun when the main thread stops the passes (to change the
// list) is called off. It used to slip through: the abort saw no busy pass and returned at
// once, and the worker, woken a moment later, ran the pass over the list being changed.
TEST(SoakRegressions, AnAbortCallsOffAPassNotYetBegun) {
    TestDevice device;
    resetSettings();
    resetLayoutMetrics();
    wideCopy(cacheFolderPath, MAX_PATH, u"\\_cache\\");
    CreateDirectoryW(u"\\_cache", nullptr);
    FrameBuffer fb;
    fb.width = screenWidth = 240;
    fb.height = screenHeight = 320;
    computeStartupMetrics(fb, 0);
    thumbnailImage.create(fb, thumbWidth, thumbHeight, 0, true);
    gridImage.create(fb, frameWidth, cellHeight + frameHeight, 0, false);
    Image picture;
    picture.create(fb, 80, 70, 0, false);
    for (int p = 0; p < 80 * 70; ++p) picture.pixels[p] = 0x7BEF;
    ASSERT_TRUE(picture.saveBmp(u"\\Temp\\p.bmp"));
    fileList.assign(1, PictureEntry{u"\\Temp\\p.bmp", 1.0});
    pictureCount = 1;
    auto cell = [] {
        std::lock_guard<std::mutex> lock(gridImageLock);
        const int y = pixelScale * (screenHeight / 2 + 50) + thumbHeight / 2;
        return gridImage.pixels[y * gridImage.width + pixelScale + thumbWidth / 2];
    };

    threadStartEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    threadStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The worker is slow to wake: it starts only after the request and the abort.
    startThumbnailPass();
    EXPECT_TRUE(abortThumbnailPass()) << "a pass was asked for";
    HANDLE pair[2] = {threadStartEvent, threadStopEvent};
    HANDLE worker = CreateThread(nullptr, 0, thumbnailWorker, pair, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    while (waitingThreadCount(threadStopEvent) == 0) std::this_thread::yield();
    EXPECT_EQ(cell(), 0) << "no pass ran after the abort";
    EXPECT_FALSE(abortThumbnailPass()) << "nothing left to stop";

    // The worker still serves the next request.
    startThumbnailPass();
    for (int i = 0; i < 5000 && (cell() == 0 || thumbnailPassBusy.load()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(cell(), 0x7BEF);
    while (waitingThreadCount(threadStopEvent) == 0) std::this_thread::yield();
    EventModify(threadStopEvent, EVENT_PULSE);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(threadStartEvent);
    CloseHandle(threadStopEvent);
    threadStartEvent = threadStopEvent = nullptr;
    fileList.clear();
    pictureCount = 0;
    gridImage.clear(true);
    thumbnailImage.clear(true);
    resetLayoutMetrics();
    resetSettings();
}

// A second start hands over a picture of a folder that has no pictures left (the setting
// "OpenFilename" stays after its picture is gone). The program used to stay in the viewer (or
// the zoom) over the emptied list, with the index of the old picture: paging then walked off
// the list and decoded garbage. It shows the empty folder's grid instead.
TEST(SoakRegressions, AHandedOverPictureOfAnEmptiedFolderLeavesTheViewerForItsGrid) {
    for (const char* zoom : {"", "key UP\nwait 300\n"}) {
        SCOPED_TRACE(*zoom ? "zoomed" : "viewer");
        Scenario scenario;
        const std::string pictures = scenario.device().pictures();
        for (int i = 0; i < 3; ++i)
            writeSolidBmp(pictures + "/main/p" + std::to_string(i) + ".bmp", 320, 240, 0x336699);
        writeHostFile(pictures + "/other/notes.txt", "no pictures here\n");
        ASSERT_EQ(runCommand(scenario.tool("zaz-reg") +
                             " set 'HKCU\\Software\\Dizez\\ZAZ' OpenFilename sz "
                             "'\\My Documents\\My Pictures\\other\\gone.jpg'"),
                  0);
        std::string script = "wait 300\nidle\ntap 90 80 60\nwait 300\nkey RIGHT\nwait 300\n";
        script += std::string(zoom) + "post 32821 0 0\nwait 1000\nstate handed.json\n";
        script += "key LEFT\nwait 300\nkey RIGHT\nwait 300\ntap 30 80 60\nwait 300\n";
        script += "state after.json\n";
        ScenarioRun run = scenario.run(script, "'" + pictures + "/main'");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const char* file : {"handed.json", "after.json"}) {
            std::string state = scenario.readJson(file);
            EXPECT_EQ(jsonValue(state, "uiState"), "1") << file;
            EXPECT_EQ(jsonValue(state, "gridFolder"), "\\My Documents\\My Pictures\\other") << file;
            EXPECT_EQ(jsonValue(state, "pictureCount"), "0") << file;
            EXPECT_EQ(jsonValue(state, "zoomWidth"), "0") << file;
            EXPECT_EQ(jsonValue(state, "barsVisible"), "1") << file;
        }
    }
}

// A picture handed over while the grid's menu is open: the menu closes. It used to stay active
// over the viewer, and its sort entry re-sorted the list under the shown picture, whose index
// then no longer matched its place: paging walked off the list.
TEST(SoakRegressions, AHandedOverPictureClosesTheMenuOverTheGrid) {
    Scenario scenario;
    const std::string pictures = scenario.device().pictures();
    for (int i = 0; i < 3; ++i)
        writeSolidBmp(pictures + "/main/p" + std::to_string(i) + ".bmp", 320, 240, 0x336699);
    for (const char* name : {"a", "b", "c", "d", "e"})
        writeSolidBmp(pictures + "/other/" + name + ".bmp", 320, 240, 0x996633);
    ASSERT_EQ(runCommand(scenario.tool("zaz-reg") +
                         " set 'HKCU\\Software\\Dizez\\ZAZ' OpenFilename sz "
                         "'\\My Documents\\My Pictures\\other\\e.bmp'"),
              0);
    // The grid's menu (4 entries from y 138), the handover, then where "Sort by Time" was.
    std::string script = "wait 300\nidle\ntap 120 292 60\nwait 600\npost 32821 0 0\nwait 300\n"
                         "state handed.json\ntap 120 225 150\nwait 600\n";
    script += "key LEFT\nwait 300\nkey LEFT\nwait 300\nkey LEFT\nwait 300\nstate paged.json\n";
    ScenarioRun run = scenario.run(script, "'" + pictures + "/main'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string handed = scenario.readJson("handed.json");
    EXPECT_EQ(jsonValue(handed, "uiState"), "2");
    EXPECT_EQ(jsonValue(handed, "overlayState"), "0");
    EXPECT_EQ(jsonValue(handed, "menuOpen"), "0");
    EXPECT_EQ(jsonValue(handed, "shownIndex"), "4");
    std::string paged = scenario.readJson("paged.json");
    EXPECT_EQ(jsonValue(paged, "sortByTime"), "0") << "no entry of the closed menu ran";
    EXPECT_EQ(jsonValue(paged, "shownIndex"), "1");
    EXPECT_EQ(jsonValue(paged, "shownPath"), "\\My Documents\\My Pictures\\other\\b.bmp");
}

// A menu closed by a key before its first frame moved it: it ends at once. It used to stay
// the overlay for good (only a moving menu arrives), swallowing every tap on the picture.
// The menu opens at the tap's release; tap lengths across one frame period make sure that
// some key comes before the frame.
TEST(SoakRegressions, AMenuClosedBeforeItMovedEnds) {
    Scenario scenario;
    for (int i = 0; i < 2; ++i)
        writeSolidBmp(scenario.device().pictures() + "/p" + std::to_string(i) + ".bmp", 320, 240,
                      0x336699);
    std::string script = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
    for (int i = 0; i < 12; ++i) {
        script += "tap 120 150 150\nwait 300\n"; // the bars come back
        script += "tap 120 292 " + std::to_string(100 + 4 * i) + "\n";
        script += std::string(i % 2 == 0 ? "key RIGHT" : "key LEFT") + "\nwait 1000\n";
        script += "state closed" + std::to_string(i) + ".json\n";
    }
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int i = 0; i < 12; ++i) {
        std::string closed = scenario.readJson("closed" + std::to_string(i) + ".json");
        EXPECT_EQ(jsonValue(closed, "shownIndex"), i % 2 == 0 ? "1" : "0") << i;
        EXPECT_EQ(jsonValue(closed, "menuOpen"), "0") << i;
        EXPECT_EQ(jsonValue(closed, "overlayState"), "0") << i;
    }
}

// A picture narrower and lower than the screen stays centred as it is zoomed in. The half
// growth taken off its position is rounded down at every step, and it used to drift off the
// centre, a pixel at a time.
TEST(SoakRegressions, ZoomingInKeepsASmallPictureCentred) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/small.bmp", 64, 48, 0x336699);
    std::string script = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
    for (int i = 0; i < 8; ++i)
        script += "key UP\nwait 100\nstate z" + std::to_string(i) + ".json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int i = 0; i < 8; ++i) {
        std::string state = scenario.readJson("z" + std::to_string(i) + ".json");
        ASSERT_EQ(jsonValue(state, "uiState"), "3") << i;
        EXPECT_EQ(jsonValue(state, "panX"), jsonValue(state, "minPanX")) << i;
        EXPECT_EQ(jsonValue(state, "panY"), jsonValue(state, "minPanY")) << i;
    }
}

// The plain viewer exports the fitted picture whatever an earlier zoom left: leaving the zoom
// (RETURN here) takes its pan with it. The crop used to start at the old pan offset and cut
// the export short, or fail with "Image Crop Failed - The operation completed successfully".
TEST(SoakRegressions, AnExportAfterAZoomIsTheWholeFittedPicture) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
    std::string script = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
    for (int i = 0; i < 6; ++i) script += "key UP\nwait 100\n";
    script += "drag 200 150 60 100 300 10\nwait 1500\nstate zoomed.json\nkey RETURN\nwait 300\n";
    script += "state left.json\ntap 120 150 150\nwait 300\n"          // the bars
              "tap 120 292 60\nwait 500\ntap 120 157 60\nwait 500\n"; // "Set as Today Wallpaper"
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Image Crop Failed"), std::string::npos) << run.output;
    EXPECT_NE(jsonValue(scenario.readJson("zoomed.json"), "panX"), "0") << "the zoom was panned";
    std::string left = scenario.readJson("left.json");
    EXPECT_EQ(jsonValue(left, "panX"), "0");
    EXPECT_EQ(jsonValue(left, "panY"), "0");
    ShotPixels wallpaper;
    ASSERT_TRUE(readBmp24(scenario.device().root() + "/Windows/stwater_240_320.jpg", wallpaper));
    EXPECT_EQ(wallpaper.width, 240);
    EXPECT_EQ(wallpaper.height, 180);
}

// Deleting from the zoom leaves the plain viewer without the zoom: the next export is the
// picture now shown, not the deleted one's zoom (which a crop at the full zoom copied).
TEST(SoakRegressions, AnExportAfterDeletingFromTheZoomIsTheShownPicture) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
    writeSolidBmp(scenario.device().pictures() + "/b.bmp", 640, 480, 0x993366);
    std::string script = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
    for (int i = 0; i < 30; ++i) script += "key UP\nwait 60\n"; // up to the full zoom
    script += std::string("state zoomed.json\n") + deleteShown + "state deleted.json\n";
    script += "tap 120 150 150\nwait 300\ntap 120 292 60\nwait 500\ntap 120 157 60\nwait 500\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("zoomed.json"), "zoomWidth"), "720");
    std::string deleted = scenario.readJson("deleted.json");
    EXPECT_EQ(jsonValue(deleted, "uiState"), "2");
    EXPECT_EQ(jsonValue(deleted, "shownPath"), "\\My Documents\\My Pictures\\b.bmp");
    ShotPixels wallpaper;
    ASSERT_TRUE(readBmp24(scenario.device().root() + "/Windows/stwater_240_320.jpg", wallpaper));
    EXPECT_EQ(wallpaper.width, 240);
    EXPECT_EQ(wallpaper.height, 180);
    EXPECT_EQ(rgb565Of(wallpaper.at(10, 10)), rgb565Of(0x993366)) << "the picture now shown";
}

// Each export from the plain viewer is the picture shown, as fitted: the size an earlier export
// left in the zoom size (of another picture) is not a zoom. It used to be taken for one: the
// next picture came out squeezed to the first one's size, or, when nothing could be decoded,
// as "Image Crop Failed - The operation completed successfully".
TEST(SoakRegressions, EachExportFromTheViewerIsThePictureShown) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
    writeSolidBmp(scenario.device().pictures() + "/b.bmp", 300, 600, 0x993366);
    const char* today = "tap 120 150 150\nwait 300\ntap 120 292 60\nwait 500\n"
                        "tap 120 157 60\nwait 500\n";
    const std::string file = scenario.device().root() + "/Windows/stwater_240_320.jpg";
    ScenarioRun run = scenario.run(std::string("wait 300\nidle\ntap 30 80 60\nwait 300\n") + today +
                                   "key RIGHT\nwait 300\n" + today);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Image Crop Failed"), std::string::npos) << run.output;
    ShotPixels wallpaper;
    ASSERT_TRUE(readBmp24(file, wallpaper));
    EXPECT_EQ(wallpaper.width, 160); // b fitted into 240 x 320
    EXPECT_EQ(wallpaper.height, 320);
    EXPECT_EQ(rgb565Of(wallpaper.at(10, 10)), rgb565Of(0x993366));
}
