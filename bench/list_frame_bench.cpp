// One list frame (the grid blit, the scroll indicator, both bars and the credit text) at
// 240 x 320 and 480 x 640, composed into the back buffer and also presented, beside a plain
// memcpy of the same frame, which is what presenting it costs.
// Arguments: the panel's width and height.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "config/language.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/device_fs.h"
#include "platform/display/display_memory.h"
#include "platform/system_info.h"
#include "platform/wide_string.h"
#include "screens/render_loop.h"
#include "status/skin.h"

namespace {

// presented: the whole renderFrame; otherwise its composition alone, the drawing into the
// back buffer that the copy to the display follows.
void listFrame(benchmark::State& state, bool presented) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    char pattern[] = "/tmp/zaz-frame-bench-XXXXXX";
    std::string base = mkdtemp(pattern) != nullptr ? pattern : "/tmp/zaz-frame-bench";
    DeviceOptions options;
    options.rootDir = base + "/root";
    options.picturesDir = base + "/pictures";
    // The program folder is the build folder, which holds the skin the build draws (gfx/).
    std::string error;
    openDevice(options, &error);
    DisplayPanel panel;
    panel.memoryWidth = w;
    panel.memoryHeight = h;
    panel.strideX = 2;
    panel.strideY = 2 * w;
    panel.hasRawFrameBuffer = panel.hasDirectDraw = true;
    useDisplayPanel(panel);
    uint8_t path = 1;
    if (frameBuffer.open(nullptr, path) != 1) {
        state.SkipWithError("no display");
        return;
    }
    resetLayoutMetrics();
    screenWidth = w;
    screenHeight = h;
    computeStartupMetrics(frameBuffer, 0);
    loadSkin();
    loadLanguage();
    computeLayout();
    // A grid long enough to scroll, shown part way down while it coasts.
    for (int i = 0; i < 200; ++i) fileList.push_back(PictureEntry{u"\\x.jpg", 0});
    pictureCount = 200;
    wideCopy(gridFolder, MAX_PATH, u"\\Temp");
    loadFileList(true);
    uiState = Grid;
    if (presented) {
        for (auto _ : state) renderFrame();
    } else {
        for (auto _ : state) composeFrame();
    }
    frameBuffer.close();
    resetDisplayPanel();
    fileList.clear();
    pictureCount = 0;
    std::string command = "rm -rf '" + base + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cleanup failed");
}
void BM_ListFrame(benchmark::State& state) {
    listFrame(state, true);
}
BENCHMARK(BM_ListFrame)->Args({240, 320})->Args({480, 640})->Unit(benchmark::kMicrosecond);

void BM_ListFrameComposition(benchmark::State& state) {
    listFrame(state, false);
}
BENCHMARK(BM_ListFrameComposition)
    ->Args({240, 320})
    ->Args({480, 640})
    ->Unit(benchmark::kMicrosecond);

void BM_ListFrameFloorMemcpy(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0)) * state.range(1);
    std::vector<uint16_t> from(n, 0x1234), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ListFrameFloorMemcpy)
    ->Args({240, 320})
    ->Args({480, 640})
    ->Unit(benchmark::kMicrosecond);

} // namespace
