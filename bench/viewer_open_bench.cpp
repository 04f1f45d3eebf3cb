// Opening a 12-megapixel photograph in the viewer (the picture and its two neighbours decoded
// fitted to the 240 x 320 screen) and starting the zoom on it (decoded at the zoom limit),
// each beside the floor of decoding the same pictures at the DCT scale the decode uses.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/layout_metrics.h"
#include "app/memory_tuning.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "bench_photos.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/display/display_memory.h"
#include "platform/wide_string.h"
#include "screens/viewer.h"
#include "status/loaded_pictures.h"
#include "status/skin.h"

namespace {

const char* const photo = "/usr/share/backgrounds/sunset_by_Aitzol_Berasategi.jpg";

// A qvga phone with the skin and the layout of its screen.
bool openPhone() {
    static bool ready = false;
    if (ready) return true;
    if (access(photo, R_OK) != 0) {
        std::fprintf(stderr, "no %s\n", photo);
        return false;
    }
    tuneHeapForPictures(); // as the program does
    char pattern[] = "/tmp/zaz-viewer-bench-XXXXXX";
    std::string base = mkdtemp(pattern) != nullptr ? pattern : "/tmp/zaz-viewer-bench";
    DeviceOptions options;
    options.rootDir = base + "/root";
    options.picturesDir = base + "/pictures";
    // The program folder is the build folder, which holds the skin the build draws (gfx/).
    std::string error;
    if (!openDevice(options, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    DisplayPanel panel;
    panel.memoryWidth = 240;
    panel.memoryHeight = 320;
    panel.strideX = 2;
    panel.strideY = 480;
    panel.hasRawFrameBuffer = panel.hasDirectDraw = true;
    useDisplayPanel(panel);
    uint8_t path = 1;
    if (frameBuffer.open(nullptr, path) != 1) {
        std::fprintf(stderr, "no display: %d\n", frameBuffer.lastError);
        return false;
    }
    setVirtualClock(true); // the slides' sleeps take no time
    screenWidth = 240;
    screenHeight = 320;
    computeStartupMetrics(frameBuffer, 0);
    loadSkin();
    loadLanguage();
    computeLayout();
    ready = true;
    return true;
}

// The grid of three copies of the photograph, laid out anew for each case: the other cases of
// the same run leave lists of their own behind.
void showThreeCopies() {
    std::u16string device = devicePathForHost(photo);
    fileList.clear();
    for (int i = 0; i < 3; ++i) fileList.push_back(PictureEntry{device, 0});
    pictureCount = 3;
    uiState = Grid;
}

void BM_OpenPictureInViewer(benchmark::State& state) {
    if (!openPhone()) {
        state.SkipWithError("no photograph or display");
        return;
    }
    std::u16string device = devicePathForHost(photo);
    showThreeCopies();
    for (auto _ : state) {
        wideCopy(pictureToOpen, MAX_PATH, device);
        uiState = Grid;
        openPictureInViewer();
        if (uiState != Viewer || viewerSlots[currentSlot].width <= 0) {
            state.SkipWithError("the picture did not open");
            return;
        }
    }
}
BENCHMARK(BM_OpenPictureInViewer)->Unit(benchmark::kMillisecond);

void BM_OpenFloorThreeDecodes(benchmark::State& state) {
    std::vector<uint8_t> row;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) decodeAtScale(photo, 8, row);
    }
}
BENCHMARK(BM_OpenFloorThreeDecodes)->Unit(benchmark::kMillisecond);

void BM_StartZoom(benchmark::State& state) {
    if (!openPhone()) {
        state.SkipWithError("no photograph or display");
        return;
    }
    showThreeCopies();
    wideCopy(pictureToOpen, MAX_PATH, devicePathForHost(photo));
    openPictureInViewer();
    for (auto _ : state) {
        uiState = Viewer;
        startZoom(38);
        if (uiState != Zoom) {
            state.SkipWithError("the zoom did not start");
            return;
        }
        leaveZoom();
    }
}
BENCHMARK(BM_StartZoom)->Unit(benchmark::kMillisecond);

// The zoom limit is 3 times the fitted 240 x 160: 720 x 480 of a 4272 x 2848 picture, which
// the decode takes at 1/4 (1068 x 712).
void BM_StartZoomFloorQuarterDecode(benchmark::State& state) {
    std::vector<uint8_t> row;
    for (auto _ : state) decodeAtScale(photo, 4, row);
}
BENCHMARK(BM_StartZoomFloorQuarterDecode)->Unit(benchmark::kMillisecond);

} // namespace
