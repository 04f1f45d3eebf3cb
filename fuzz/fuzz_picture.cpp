// libFuzzer target: a picture file of one format (the build names it) opened through
// Image::load in every fit mode, as the grid, the viewer and the skin would open it. Inputs
// of another format are passed over, so each target stays on its codec.
#include <cstdint>
#include <cstring>
#include <string>

#include "display/frame_buffer.h"
#include "platform/device_fs.h"
#include "platform/imaging/imaging.h"
#include "raster/image.h"
#include "scratch_device.h"

#ifndef ZAZ_FUZZ_SIGNATURE
#error "ZAZ_FUZZ_SIGNATURE must name the format's first bytes"
#endif

namespace {
const char signature[] = ZAZ_FUZZ_SIGNATURE;

struct Setup {
    ScratchDevice scratch;
    std::string host = scratch.root() + "/fuzz.pic";
    std::u16string device = devicePathForHost(host);
    Setup() {
        // Large but valid pictures would only measure the decoder's speed.
        setImagingPixelLimit(1u << 20);
        setImagingMemoryLimit(64u << 20);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const size_t n = sizeof signature - 1;
    if (size < n || std::memcmp(data, signature, n) != 0) return 0;
    if (!writeWholeFile(setup.host, data, size)) return 0;
    static FrameBuffer fb;
    struct Mode {
        int fitMode, boxWidth, boxHeight;
        bool keep;
    };
    static const Mode modes[] = {{0, 0, 0, false}, {2, 58, 58, false}, {3, 240, 320, true}};
    for (const Mode& m : modes) {
        Image image;
        if (image.load(fb, setup.device.c_str(), m.fitMode, m.boxWidth, m.boxHeight, m.keep) &&
            m.keep) {
            Image view;
            view.renderSource(fb, image, image.width * 2 + 1, image.height * 2 + 1, -3, -5, 64, 48,
                              1);
        }
    }
    return 0;
}
