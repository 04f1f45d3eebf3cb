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
#include "app/shared_paths.h"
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
#include "status/skin.h"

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
        backgroundSkin.create(fb, 16, 16, 0xC6, false);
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

namespace {

// A folder of 10,000 pictures with every cache file valid: opening it (the list read, sorted
// and gridImage laid out, which is what the first frame waits for) and the whole pass.
struct LargeFolder {
    LargeFolder() {
        setup(); // the device and layout of the corpus pass
        std::string folder = setup().base + "/root/Temp/many";
        mkdir(folder.c_str(), 0755);
        // One small real picture, written 10,000 times under different names.
        Image small;
        FrameBuffer fb;
        small.load(fb, devicePathForHost(setup().photos.front()).c_str(), 2, 58, 58, false);
        small.saveBmp(u"\\Temp\\small.bmp");
        std::string bytes = readFile(setup().base + "/root/Temp/small.bmp");
        for (int i = 0; i < 10000; ++i) {
            std::string name = folder + "/IMG_" + std::to_string(100000 + i) + ".bmp";
            FILE* f = std::fopen(name.c_str(), "wb");
            if (f == nullptr) continue;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        wideCopy(gridFolder, MAX_PATH, u"\\Temp\\many");
        loadFileList(false);
        runThumbnailPass(); // every cache file written
    }
};

void BM_OpenFolderOf10000(benchmark::State& state) {
    static LargeFolder* folder = new LargeFolder();
    benchmark::DoNotOptimize(folder);
    for (auto _ : state) loadFileList(false);
    state.counters["pictures"] = pictureCount;
    state.counters["gridImage_MB"] = static_cast<double>(gridImage.pixelBytes) / (1 << 20);
}
BENCHMARK(BM_OpenFolderOf10000)->Unit(benchmark::kMillisecond);

void BM_WarmPassOf10000(benchmark::State& state) {
    static LargeFolder* folder = new LargeFolder();
    benchmark::DoNotOptimize(folder);
    loadFileList(false);
    for (auto _ : state) runThumbnailPass();
    state.counters["pictures"] = pictureCount;
}
BENCHMARK(BM_WarmPassOf10000)->Unit(benchmark::kMillisecond);

} // namespace
