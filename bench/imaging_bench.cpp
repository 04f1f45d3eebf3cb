// Decoding real photographs, per picture: the grid's thumbnail (fit mode 2, a 58 x 58 box)
// and the viewer's fit to the screen (mode 3, 240 x 320 and 480 x 640), against the floor of
// a plain 1/8-scale libjpeg-turbo decode of the same file in this process; and the peak
// memory of opening a 20000 x 20000 PNG fitted to 240 x 320. The pictures are every JPEG in
// the folders of ZAZ_BENCH_PHOTOS (colon-separated), by default the wallpapers Debian's
// mate-backgrounds and lomiri-wallpapers-16.04 install. bench/compare-thumbnails runs this
// beside the command-line tools and prints the ratios.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_photos.h"
#include "display/frame_buffer.h"
#include "platform/device_fs.h"
#include "platform/imaging/imaging.h"
#include "raster/image.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

namespace {
// The first 256 KB, where the frame marker lies.
std::string readHead(const std::string& path) {
    std::string bytes(256 * 1024, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::string();
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// A progressive JPEG has a SOF2 frame marker.
bool isProgressive(const std::string& bytes) {
    size_t pos = 2;
    while (pos + 4 <= bytes.size()) {
        const auto marker = static_cast<uint8_t>(bytes[pos + 1]);
        if (static_cast<uint8_t>(bytes[pos]) != 0xFF) return false;
        if (marker == 0xC2) return true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA) return false;
        pos += 2 +
               ((static_cast<uint8_t>(bytes[pos + 2]) << 8) | static_cast<uint8_t>(bytes[pos + 3]));
    }
    return false;
}

std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The floor: read the file and decode it at 1/8 with libjpeg-turbo, nothing more.
void floorDecode(benchmark::State& state, std::string path) {
    std::vector<uint8_t> row;
    for (auto _ : state) {
        decodeEighth(path, row);
        benchmark::DoNotOptimize(row.data());
    }
}

void loadPicture(benchmark::State& state, std::string path, int mode, int boxWidth, int boxHeight) {
    FrameBuffer fb;
    Image image;
    const std::u16string device = devicePathForHost(path);
    for (auto _ : state) {
        if (!image.load(fb, device.c_str(), mode, boxWidth, boxHeight, false)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
    state.counters["width"] = image.width;
    state.counters["height"] = image.height;
    state.counters["embedded"] = lastDecodeReport().embeddedThumbnail ? 1 : 0;
    state.counters["first_scan_only"] = lastDecodeReport().jpegFirstScanOnly ? 1 : 0;
}

const char* largePngPath = "/tmp/zaz-bench-20000x20000.png";

// Writes the large PNG once through the service's own PNG encoder, row by row.
bool makeLargePng() {
    struct stat st;
    if (stat(largePngPath, &st) == 0 && st.st_size > 0) return true;
    IImagingFactory* factory = nullptr;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IImagingFactory, reinterpret_cast<void**>(&factory)))) {
        return false;
    }
    UINT count = 0;
    ImageCodecInfo* codecs = nullptr;
    factory->GetInstalledEncoders(&count, &codecs);
    CLSID png{};
    for (UINT i = 0; i < count; ++i)
        if (std::u16string_view(codecs[i].MimeType) == u"image/png") png = codecs[i].Clsid;
    CoTaskMemFree(codecs);
    const std::string temporary = std::string(largePngPath) + ".part";
    const std::u16string device = devicePathForHost(temporary);
    IImageEncoder* encoder = nullptr;
    IImageSink* sink = nullptr;
    bool ok = SUCCEEDED(factory->CreateImageEncoderToFile(&png, device.c_str(), &encoder)) &&
              SUCCEEDED(encoder->GetEncodeSink(&sink));
    ImageInfo info{};
    info.Width = 20000;
    info.Height = 20000;
    info.PixelFormat = PixelFormat24bppRGB;
    ok = ok && SUCCEEDED(sink->BeginSink(&info, nullptr));
    std::vector<uint8_t> band(static_cast<size_t>(20000) * 3 * 16);
    for (int y = 0; ok && y < 20000; y += 16) {
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < 20000; ++x) {
                uint8_t* p = band.data() + (static_cast<size_t>(r) * 20000 + x) * 3;
                p[0] = static_cast<uint8_t>(x / 79);
                p[1] = static_cast<uint8_t>((y + r) / 79);
                p[2] = static_cast<uint8_t>(((x / 400) ^ ((y + r) / 400)) & 1 ? 220 : 40);
            }
        RECT rect{0, y, 20000, y + 16};
        BitmapData data{};
        data.Width = 20000;
        data.Height = 16;
        data.Stride = 20000 * 3;
        data.PixelFormat = PixelFormat24bppRGB;
        data.Scan0 = band.data();
        ok = SUCCEEDED(sink->PushPixelData(&rect, &data, TRUE));
    }
    if (sink != nullptr) {
        ok = SUCCEEDED(sink->EndSink(ok ? S_OK : E_FAIL)) && ok;
        sink->Release();
    }
    if (encoder != nullptr) {
        ok = SUCCEEDED(encoder->TerminateEncoder()) && ok;
        encoder->Release();
    }
    factory->Release();
    CoUninitialize();
    return ok && std::rename(temporary.c_str(), largePngPath) == 0;
}

// The resident high-water mark of this process's own memory (VmHWM), in kB. Unlike the
// rusage figure it starts afresh at exec, so a child does not inherit its parent's peak.
long ownPeakKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

// The decode runs in a fresh process (this program again, running only peakChild), so its
// peak resident memory is its own and not what this one has touched; it writes that peak to
// the file ZAZ_BENCH_PEAK_CHILD names.
void peakChild(benchmark::State& state) {
    for (auto _ : state) {
        FrameBuffer fb;
        Image image;
        const std::u16string device = devicePathForHost(largePngPath);
        const bool ok = image.load(fb, device.c_str(), 3, 240, 320, false) && image.width == 240 &&
                        image.height == 240;
        FILE* out = std::fopen(std::getenv("ZAZ_BENCH_PEAK_CHILD"), "w");
        const bool written = out != nullptr && std::fprintf(out, "%ld\n", ownPeakKb()) > 0;
        if (out != nullptr) std::fclose(out);
        std::fflush(stdout);
        _exit(ok && written ? 0 : 1);
    }
}

void largePngPeakMemory(benchmark::State& state) {
    if (!makeLargePng()) {
        state.SkipWithError("cannot write the large PNG");
        return;
    }
    double peakMb = 0;
    const std::string peakFile = std::string(largePngPath) + ".peak";
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            setenv("ZAZ_BENCH_PEAK_CHILD", peakFile.c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
            char name[] = "zaz_bench";
            char filter[] = "--benchmark_filter=imaging/peak_child";
            char* argv[] = {name, filter, nullptr};
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        long kb = -1;
        if (FILE* in = std::fopen(peakFile.c_str(), "r")) {
            if (std::fscanf(in, "%ld", &kb) != 1) kb = -1;
            std::fclose(in);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || kb < 0) {
            state.SkipWithError("the large PNG did not decode");
            return;
        }
        peakMb = std::max(peakMb, kb / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
}

// Registers one case per photograph and kind, named kind/baseline|progressive/file.
struct Registration {
    Registration() {
        if (std::getenv("ZAZ_BENCH_PEAK_CHILD") != nullptr) {
            benchmark::RegisterBenchmark("imaging/peak_child", peakChild)->Iterations(1);
            return;
        }
        for (const std::string& path : photoFiles()) {
            const std::string kind = isProgressive(readHead(path)) ? "progressive" : "baseline";
            const std::string tail = kind + "/" + baseName(path);
            benchmark::RegisterBenchmark(("imaging/floor/" + tail).c_str(), floorDecode, path)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("imaging/thumbnail58/" + tail).c_str(), loadPicture, path,
                                         2, 58, 58)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("imaging/fit240x320/" + tail).c_str(), loadPicture, path,
                                         3, 240, 320)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("imaging/fit480x640/" + tail).c_str(), loadPicture, path,
                                         3, 480, 640)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("imaging/large_png_peak_memory", largePngPeakMemory)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
};
Registration registration;
} // namespace
