// The frame's cost: composing a viewer-like frame of blits and fills against a plain memcpy of
// the frame (the floor of presenting), one fade stage, and a zoom-sized scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/frame_buffer.h"
#include "platform/display/display_memory.h"
#include "platform/system_info.h"
#include "raster/fade.h"
#include "raster/image.h"

namespace {
// A frame buffer on a 480 x 640 panel, turned or upright.
struct BenchDisplay {
    explicit BenchDisplay(int orientation) {
        DisplayPanel p;
        p.memoryWidth = 480;
        p.memoryHeight = 640;
        p.strideX = 2;
        p.strideY = 960;
        p.hasRawFrameBuffer = true;
        p.hasDirectDraw = true;
        useDisplayPanel(p);
        setDisplayOrientation(orientation);
        uint8_t path = 1;
        opened = fb.open(nullptr, path) == 1;
    }
    ~BenchDisplay() {
        fb.close();
        setDisplayOrientation(0);
        resetDisplayPanel();
    }
    FrameBuffer fb;
    bool opened = false;
};

void pattern(Image& image, int w, int h, bool withAlpha) {
    FrameBuffer none;
    image.create(none, w, h, 0, withAlpha);
    for (int i = 0; i < w * h; ++i) {
        image.pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        if (withAlpha) image.alpha[i] = static_cast<uint8_t>(i % 33);
    }
    image.pixels[0] = 0xF81F; // the key of the keyed pictures
}

// A viewer frame: clear, the picture, a translucent bar, keyed text and an alpha-plane icon row.
void BM_ComposeFrame(benchmark::State& state) {
    BenchDisplay display(static_cast<int>(state.range(0)));
    if (!display.opened) {
        state.SkipWithError("no display");
        return;
    }
    FrameBuffer& fb = display.fb;
    Image picture, text, icons;
    pattern(picture, 480, 360, false);
    pattern(text, 300, 30, false);
    pattern(icons, 200, 40, true);
    Brush shade;
    shade.setColour(0);
    fb.select(&shade);
    for (auto _ : state) {
        fb.beginDraw();
        fb.clear(0);
        picture.drawTo(fb, 0, 140, 0, 0, 0, 0, BlitMode::Copy, 32);
        fb.fillRect(0, 0, fb.width, 50, 16);
        text.drawTo(fb, 90, 10, 0, 0, 0, 0, BlitMode::Keyed, 32);
        icons.drawTo(fb, 260, 5, 0, 0, 0, 0, BlitMode::Copy, 32);
        fb.endDraw();
        fb.present();
        benchmark::DoNotOptimize(fb.backBuffer[0]);
    }
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint16_t> from(480 * 640, 0x1234), to(480 * 640);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 480 * 640 * 2);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

void BM_FadeStage(benchmark::State& state) {
    std::vector<uint16_t> frame(480 * 640, 0xFFFF);
    for (auto _ : state) {
        scalePixels(frame.data(), frame.data(), frame.size(), 31);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FadeStage)->Unit(benchmark::kMicrosecond);

void BM_ScaleToZoom(benchmark::State& state) {
    Image picture, zoomed;
    pattern(picture, 480, 360, false);
    for (auto _ : state) {
        zoomed.scaleFrom(picture, 960, 720);
        benchmark::DoNotOptimize(zoomed.pixels[0]);
    }
}
BENCHMARK(BM_ScaleToZoom)->Unit(benchmark::kMicrosecond);
} // namespace


