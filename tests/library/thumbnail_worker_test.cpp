#include "library/thumbnail_worker.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/layout_metrics.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/wide_string.h"
#include "raster/image.h"
#include "test_device.h"

namespace {

uint16_t colourOf(int i) {
    return static_cast<uint16_t>(((i * 3 + 1) << 11) | ((i * 7) << 5) | (31 - i));
}

class ThumbnailWorker : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSettings();
        resetLayoutMetrics();
        wideCopy(cacheFolderPath, MAX_PATH, u"\\_cache\\");
        CreateDirectoryW(u"\\_cache", nullptr);
        FrameBuffer fb;
        fb.width = 240;
        fb.height = 320;
        screenWidth = 240;
        screenHeight = 320;
        computeStartupMetrics(fb, 0);
        thumbnailImage.create(fb, thumbWidth, thumbHeight, 0, true);
        gridImage.create(fb, frameWidth, cellHeight * 3 + frameHeight, 0, false);
        fileList.clear();
        for (int i = 0; i < 9; ++i) {
            Image picture;
            picture.create(fb, 80, 70, 0, false);
            for (int p = 0; p < 80 * 70; ++p) picture.pixels[p] = colourOf(i);
            std::u16string path = formatWideString(u"\\Temp\\p%d.bmp", i);
            ASSERT_TRUE(picture.saveBmp(path.c_str()));
            fileList.push_back(PictureEntry{path, 1.0}); // written long ago
        }
        pictureCount = 9;
    }
    void TearDown() override {
        fileList.clear();
        pictureCount = 0;
        gridImage.clear(true);
        thumbnailImage.clear(true);
        resetLayoutMetrics();
        resetSettings();
    }
    // The colour at the middle of grid cell i (read under the lock the worker draws under).
    uint16_t cellColour(int i) const {
        std::lock_guard<std::mutex> lock(gridImageLock);
        int x = pixelScale + (i % gridColumns) * cellWidth + thumbWidth / 2;
        int y =
            pixelScale * (screenHeight / 2 + 50) + (i / gridColumns) * cellHeight + thumbHeight / 2;
        return gridImage.pixels[y * gridImage.width + x];
    }
    TestDevice device;
};

// The worker thread with its event pair, as the start-up makes them.
struct WorkerThread {
    WorkerThread() {
        threadStartEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        threadStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        pair[0] = threadStartEvent;
        pair[1] = threadStopEvent;
        handle = CreateThread(nullptr, 0, thumbnailWorker, pair, 0, nullptr);
    }
    // The shutdown's stop; true when the thread ended.
    bool stop() {
        const bool ended = handle != nullptr && stopThumbnailWorker(handle, 5000);
        if (handle != nullptr) CloseHandle(handle);
        CloseHandle(threadStartEvent);
        CloseHandle(threadStopEvent);
        threadStartEvent = threadStopEvent = nullptr;
        handle = nullptr;
        thumbnailPassAbort.store(0);
        return ended;
    }
    HANDLE pair[2] = {};
    HANDLE handle = nullptr;
};

} // namespace

TEST_F(ThumbnailWorker, NinePicturesLandInTheirCellsAndComeFromTheCacheNextTime) {
    runThumbnailPass();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cellColour(i), colourOf(i)) << "cell " << i;
    EXPECT_EQ(cellColour(9), 0); // the cell after the last stays as it was
    EXPECT_FALSE(thumbnailPassBusy.load());

    // The pictures are gone, their fresh cache files are not: the grid is rebuilt from them.
    for (const PictureEntry& e : fileList) DeleteFileW(e.path.c_str());
    gridImage.create(FrameBuffer(), frameWidth, cellHeight * 3 + frameHeight, 0, false);
    runThumbnailPass();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cellColour(i), colourOf(i)) << "cell " << i;
}

TEST_F(ThumbnailWorker, StalePicturesAreDecodedAgainAndBrokenOnesStayBlank) {
    runThumbnailPass();
    // Picture 2 changes after its cache file was written; picture 5 becomes garbage.
    Image changed;
    changed.create(FrameBuffer(), 80, 70, 0, false);
    for (int p = 0; p < 80 * 70; ++p) changed.pixels[p] = 0x1234;
    ASSERT_TRUE(changed.saveBmp(u"\\Temp\\p2.bmp"));
    auto entry = std::next(fileList.begin(), 2);
    entry->time = 1e9; // newer than any stamp
    writeHostFile(device.root() + "/Temp/p5.bmp", "not a picture");
    std::next(fileList.begin(), 5)->time = 1e9;
    gridImage.create(FrameBuffer(), frameWidth, cellHeight * 3 + frameHeight, 0, false);
    runThumbnailPass();
    EXPECT_EQ(cellColour(2), 0x1234);
    EXPECT_EQ(cellColour(5), 0);
    EXPECT_EQ(cellColour(6), colourOf(6));
}

// The worker thread: a start request draws the grid; an abort waits for the pass to end; the
// stop pulse ends the thread.
TEST_F(ThumbnailWorker, WorkerThreadPassesAndStops) {
    WorkerThread worker;
    ASSERT_NE(worker.handle, nullptr);
    for (int round = 0; round < 20; ++round) {
        startThumbnailPass();
        startThumbnailPass(); // asked twice while a pass may be ending: never lost
        if (round % 2 == 1) abortThumbnailPass();
    }
    startThumbnailPass();
    for (int i = 0; i < 2000; ++i) {
        if (cellColour(8) == colourOf(8) && !thumbnailPassBusy.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(cellColour(8), colourOf(8));
    abortThumbnailPass();
    EXPECT_FALSE(thumbnailPassBusy.load());
    // Wait for the worker to be back in its wait, then stop it.
    while (waitingThreadCount(threadStopEvent) == 0) std::this_thread::yield();
    EXPECT_TRUE(worker.stop());
}

// The shutdown's stop given while the worker is inside a pass, not waiting: the worker still
// ends, once its pass has stopped, instead of missing the stop.
TEST_F(ThumbnailWorker, AStopGivenDuringAPassEndsTheWorker) {
    // Large pictures, so that each pass is long and the stop comes in the middle of one.
    FrameBuffer fb;
    Image picture;
    picture.create(fb, 1600, 1200, 0, false);
    for (int p = 0; p < 1600 * 1200; ++p) picture.pixels[p] = colourOf(p % 9);
    ASSERT_TRUE(picture.saveBmp(u"\\Temp\\large.bmp"));
    fileList.clear();
    for (int i = 0; i < 8; ++i) fileList.push_back(PictureEntry{u"\\Temp\\large.bmp", 1.0});
    pictureCount = 8;
    for (int round = 0; round < 5; ++round) {
        WorkerThread worker;
        ASSERT_NE(worker.handle, nullptr);
        startThumbnailPass();
        for (int i = 0; i < 5000 && !thumbnailPassBusy.load(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_TRUE(worker.stop()) << "round " << round;
    }
}

// A pass asked for and called off before the worker began it never begins afterwards: once
// abortThumbnailPass returns, the main thread may change the list, and no pass may be on its
// way to read it.
TEST_F(ThumbnailWorker, APassCalledOffBeforeItBeganNeverBegins) {
    WorkerThread worker;
    ASSERT_NE(worker.handle, nullptr);
    for (int round = 0; round < 50; ++round) {
        startThumbnailPass();
        abortThumbnailPass();
        EXPECT_FALSE(thumbnailPassBusy.load()) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(thumbnailPassBusy.load()) << "a pass began after the abort, round " << round;
    }
    EXPECT_TRUE(worker.stop());
}
