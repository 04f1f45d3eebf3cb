// The frame's costs, each beside a plain memcpy of the same frame (the floor of presenting):
// full-frame Copy blits through the upright and the turned view, a keyed text, an alpha-plane
// bar, a 2x blit, a translucent fill, one fade stage, a zoom-sized scale and a turn.
// Arguments: the panel's width and height.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/frame_buffer.h"
#include "platform/display/display_memory.h"
#include "platform/system_info.h"
#include "raster/fade.h"
#include "raster/image.h"

namespace {
// A frame buffer on a width x height panel, turned or upright.
struct BenchDisplay {
    BenchDisplay(int width, int height, int orientation) {
        DisplayPanel p;
        p.memoryWidth = width;
        p.memoryHeight = height;
        p.strideX = 2;
        p.strideY = width * 2;
        p.hasRawFrameBuffer = true;
        p.hasDirectDraw = true;
        // The panel and the orientation are set outside fb and must be in place before open is
        // called.
        useDisplayPanel(p);
        setDisplayOrientation(orientation);
        uint8_t path = 1;
        opened = fb.open(nullptr, path) == 1;
    }
    // Panel and orientation outlive this object, so they are put back for whichever benchmark runs
    // next in the process.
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
        // The product is taken first and wraps at 32 bits, then its upper half becomes the pixel:
        // i = 1 gives 0x9E37 and i = 2 gives 0x3C6E. The content is varied yet identical on every
        // run.
        image.pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        // Alpha cycles through 0 to 32, so any 33 neighbouring pixels in index order hold every
        // one of these values.
        if (withAlpha) image.alpha[i] = static_cast<uint8_t>(i % 33);
    }
    image.pixels[0] = 0xF81F; // the key of the keyed pictures
}

int width(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}
int height(const benchmark::State& state) {
    return static_cast<int>(state.range(1));
}

void BM_Memcpy(benchmark::State& state) {
    // n counts 16-bit pixels, hence the n * 2 bytes copied: 153600 for 240 x 320.
    size_t n = static_cast<size_t>(width(state)) * height(state);
    std::vector<uint16_t> from(n, 0x1234), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// One drawing operation per iteration into a frame buffer of the argument's size.
template <typename Draw> void runOnDisplay(benchmark::State& state, int orientation, Draw draw) {
    // Opened once outside the timed loop, so only draw is measured. The display closes when this
    // function returns, before the caller's pictures and brushes are destroyed.
    BenchDisplay display(width(state), height(state), orientation);
    if (!display.opened) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        draw(display.fb);
        benchmark::DoNotOptimize(display.fb.backBuffer[0]);
        // Makes the compiler treat the drawn pixels as read, so it cannot drop or merge the writes
        // of successive iterations.
        benchmark::ClobberMemory();
    }
}

void BM_CopyBlitUpright(benchmark::State& state) {
    Image picture;
    pattern(picture, width(state), height(state), false);
    runOnDisplay(state, 0, [&](FrameBuffer& fb) {
        picture.drawTo(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32);
    });
}

void BM_CopyBlitTurned(benchmark::State& state) {
    Image picture;
    // Width and height are swapped to match the turned view: a 240 x 320 panel gets a 320 x 240
    // picture.
    pattern(picture, height(state), width(state), false);
    runOnDisplay(state, 1, [&](FrameBuffer& fb) {
        picture.drawTo(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32);
    });
}

void BM_KeyedText(benchmark::State& state) {
    Image text;
    // Sized from the panel's width alone: 150 x 20 at 240 and 300 x 40 at 480.
    pattern(text, width(state) * 5 / 8, width(state) / 12, false);
    runOnDisplay(state, 0, [&](FrameBuffer& fb) {
        text.drawTo(fb, 10, 10, 0, 0, 0, 0, BlitMode::Keyed, 32);
    });
}

void BM_AlphaBar(benchmark::State& state) {
    Image bar;
    // Multiplying before dividing keeps the integer height in proportion: 50 rows at width 240,
    // 100 at 480.
    pattern(bar, width(state), 50 * width(state) / 240, true);
    runOnDisplay(state, 0,
                 [&](FrameBuffer& fb) { bar.drawTo(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32); });
}

void BM_DoubledBlit(benchmark::State& state) {
    Image picture;
    // Half the panel each way, so the doubled result covers the frame: 120 x 160 becomes 240 x
    // 320.
    pattern(picture, width(state) / 2, height(state) / 2, false);
    runOnDisplay(state, 0, [&](FrameBuffer& fb) {
        picture.drawTo2x(fb, 0, 0, 0, 0, 0, 0, BlitMode::Copy, 32);
    });
}

void BM_FillRectAlpha15(benchmark::State& state) {
    // Declared outside the lambda because fb is handed its address and every iteration selects it
    // again.
    Brush shade;
    shade.setColour(0);
    runOnDisplay(state, 0, [&](FrameBuffer& fb) {
        fb.select(&shade);
        fb.fillRect(0, 0, fb.width, fb.height, 15);
    });
}

void BM_FadeStage(benchmark::State& state) {
    std::vector<uint16_t> frame(static_cast<size_t>(width(state)) * height(state), 0xFFFF);
    for (auto _ : state) {
        // Source and destination are the same buffer, so each iteration works on the previous
        // one's result; 0xFFFF is only the first input.
        scalePixels(frame.data(), frame.data(), frame.size(), 31);
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_ScaleToThreeScreens(benchmark::State& state) {
    Image picture, zoomed;
    pattern(picture, width(state), height(state), false);
    for (auto _ : state) {
        // Three times each side is nine times the pixels: 240 x 320 grows to 720 x 960. The target
        // image is reused across iterations.
        zoomed.scaleFrom(picture, 3 * width(state), 3 * height(state));
        benchmark::DoNotOptimize(zoomed.pixels[0]);
    }
}

void BM_RotateBy30(benchmark::State& state) {
    Image picture, turned;
    pattern(picture, width(state), height(state), false);
    for (auto _ : state) {
        turned.rotateFrom(picture, 30, 0);
        benchmark::DoNotOptimize(turned.pixels[0]);
    }
}

// Starts without an arrow because each use supplies it after BENCHMARK(...). Every benchmark
// listed below thus runs at both sizes, read back through width() and height().
#define FRAME_SIZES Args({240, 320})->Args({480, 640})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Memcpy)->FRAME_SIZES;
BENCHMARK(BM_CopyBlitUpright)->FRAME_SIZES;
BENCHMARK(BM_CopyBlitTurned)->FRAME_SIZES;
BENCHMARK(BM_KeyedText)->FRAME_SIZES;
BENCHMARK(BM_AlphaBar)->FRAME_SIZES;
BENCHMARK(BM_DoubledBlit)->FRAME_SIZES;
BENCHMARK(BM_FillRectAlpha15)->FRAME_SIZES;
BENCHMARK(BM_FadeStage)->FRAME_SIZES;
BENCHMARK(BM_ScaleToThreeScreens)->FRAME_SIZES;
BENCHMARK(BM_RotateBy30)->FRAME_SIZES;
} // namespace
