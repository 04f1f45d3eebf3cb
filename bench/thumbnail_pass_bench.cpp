// The grid's thumbnail pass over the photo corpus, from the first cell to the last: cold
// (no cache files: every picture decoded and its cache file written) and warm (every cache
// file valid), against the floors of the same run: the 1/8-scale decode of the same files,
// and a plain loop reading the same cache files. Each iteration is one whole pass.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/layout_metrics.h"
#include "bench_photos.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/thumbnail_cache.h"
#include "library/thumbnail_worker.h"
#include "platform/device_fs.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "raster/image.h"

namespace {

// A device of its own with the corpus listed as the grid folder's pictures, laid out for a
// 240 x 320 screen.
struct PassSetup {
    PassSetup() {
        char pattern[] = "/tmp/zaz-bench-XXXXXX";
        base = mkdtemp(pattern) != nullptr ? pattern : "/tmp/zaz-bench";
        DeviceOptions options;
        options.rootDir = base + "/root";
        options.picturesDir = base + "/pictures";
        options.programDir = base;
        std::string error;
        openDevice(options, &error);
        wideCopy(cacheFolderPath, MAX_PATH, u"\\_cache\\");
        CreateDirectoryW(u"\\_cache", nullptr);
        FrameBuffer fb;
        fb.width = 240;
        fb.height = 320;
        screenWidth = 240;
        screenHeight = 320;
        computeStartupMetrics(fb, 0);
        thumbnailImage.create(fb, thumbWidth, thumbHeight, 0, true);
        photos = photoFiles();
        fileList.clear();
        for (const std::string& photo : photos) {
            fileList.push_back(PictureEntry{devicePathForHost(photo), 1.0});
        }
        pictureCount = static_cast<int>(photos.size());
        int rows = (pictureCount + gridColumns - 1) / gridColumns;
        gridImage.create(fb, frameWidth, cellHeight * rows + frameHeight, 0, false);
        for (const PictureEntry& entry : fileList) {
            char16_t name[MAX_PATH];
            cacheFileName(entry.path.c_str(), name);
            std::string host;
            hostPathFor(name, &host);
            cacheFiles.push_back(host);
        }
    }
    ~PassSetup() {
        std::string command = "rm -rf '" + base + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", base.c_str());
    }
    void dropCache() {
        for (const std::string& file : cacheFiles) unlink(file.c_str());
    }
    std::string base;
    std::vector<std::string> photos;
    std::vector<std::string> cacheFiles;
};

PassSetup& setup() {
    static PassSetup* s = new PassSetup();
    return *s;
}

void reportPerPicture(benchmark::State& state) {
    state.counters["pictures"] = static_cast<double>(setup().photos.size());
}

void BM_PassFloorEighthDecode(benchmark::State& state) {
    std::vector<uint8_t> row;
    for (auto _ : state) {
        for (const std::string& photo : setup().photos) decodeEighth(photo, row);
    }
    reportPerPicture(state);
}
BENCHMARK(BM_PassFloorEighthDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ColdThumbnailPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        setup().dropCache();
        state.ResumeTiming();
        runThumbnailPass();
    }
    reportPerPicture(state);
}
BENCHMARK(BM_ColdThumbnailPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WarmThumbnailPass(benchmark::State& state) {
    runThumbnailPass(); // every cache file written and valid
    for (auto _ : state) runThumbnailPass();
    reportPerPicture(state);
}
BENCHMARK(BM_WarmThumbnailPass)->Unit(benchmark::kMicrosecond);

void BM_WarmFloorReadCacheFiles(benchmark::State& state) {
    runThumbnailPass();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const std::string& file : setup().cacheFiles) {
            FILE* f = std::fopen(file.c_str(), "rb");
            if (f == nullptr) continue;
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
            std::fclose(f);
        }
    }
    reportPerPicture(state);
}
BENCHMARK(BM_WarmFloorReadCacheFiles)->Unit(benchmark::kMicrosecond);

} // namespace
