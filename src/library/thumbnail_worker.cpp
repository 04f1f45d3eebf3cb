#include "library/thumbnail_worker.h"

#include "app/layout_metrics.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/file_list.h"
#include "library/picture_paths.h"
#include "library/thumbnail_cache.h"
#include "platform/event.h"
#include "platform/wait.h"
#include "raster/image.h"

std::atomic<uint8_t> thumbnailPassBusy{0};
std::atomic<uint8_t> thumbnailPassAbort{0};
std::atomic<uint8_t> thumbnailPassDeferred{0};
Image thumbnailImage;
std::mutex gridImageLock;
HANDLE threadStartEvent = nullptr;
HANDLE threadStopEvent = nullptr;

namespace {

// The hand-over of passes between the main thread and the worker. thumbnailPassBusy is set
// from the moment a pass is asked for until no pass is asked for or running any more, so the
// main thread, which changes the FileList only while the flag is clear, never changes it under
// a pass that is about to begin. The start event is set rather than pulsed, and the worker
// looks for a request after it resets the event, so a request can never fall between the end
// of one pass and the next wait.
std::mutex passStateLock;
bool passRequested = false; // asked for and not yet begun
bool passRunning = false;

// Set while no pass is asked for or runs; abortThumbnailPass waits on it.
HANDLE passIdle() {
    static HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return idle;
}

// The worker takes a waiting request: true when a pass is to run now.
bool takePassRequest() {
    std::lock_guard<std::mutex> lock(passStateLock);
    if (!passRequested) return false;
    passRequested = false;
    passRunning = true;
    thumbnailPassAbort.store(0);
    return true;
}

// A pass has ended; the flag stays set when the next one is already asked for.
void endPass() {
    std::lock_guard<std::mutex> lock(passStateLock);
    passRunning = false;
    if (!passRequested) {
        thumbnailPassBusy.store(0);
        EventModify(passIdle(), EVENT_SET);
    }
}

// The thumbnail of one picture into thumbnailImage: from its cache file when that is newer
// than the picture, else decoded at the thumbnail box and, except for PNG, stored.
void buildThumbnail(const PictureEntry& entry) {
    char16_t cachePath[MAX_PATH];
    bool named = cacheFileName(entry.path.c_str(), cachePath);
    FILETIME stamp;
    if (named && readThumbnailCache(thumbnailImage, cachePath, &stamp) &&
        cacheIsFresh(stamp, entry.time)) {
        return;
    }
    if (!thumbnailImage.load(frameBuffer, entry.path.c_str(), 2, thumbWidth, thumbHeight, false)) {
        thumbnailImage.width = thumbnailImage.height = 0;
    }
    if (named && !hasPngExtension(entry.path.c_str())) {
        writeThumbnailCache(thumbnailImage, cachePath);
    }
}

} // namespace

namespace {

// Draws every thumbnail of the FileList into its cell, in list order, until the list ends or
// thumbnailPassAbort is found set.
void drawPass() {
    const int x0 = pixelScale;
    int x = x0;
    int y = pixelScale * (screenHeight / 2 + 50);
    for (const PictureEntry& entry : fileList) {
        if (thumbnailPassAbort.load()) break;
        buildThumbnail(entry);
        if (thumbnailPassAbort.load()) break;
        // The middle of a thumbnail larger than the box is shown.
        int srcX = thumbnailImage.width > thumbWidth ? (thumbnailImage.width - thumbWidth) / 2 : 0;
        int srcY =
            thumbnailImage.height > thumbHeight ? (thumbnailImage.height - thumbHeight) / 2 : 0;
        {
            std::lock_guard<std::mutex> lock(gridImageLock);
            gridImage.drawImage(frameBuffer, thumbnailImage, x, y, thumbWidth, thumbHeight, srcX,
                                srcY, BlitMode::Copy, 32);
        }
        if (debugOn) {
            logMessage(u"%s %d, %d", entry.path.c_str(), thumbnailImage.width,
                       thumbnailImage.height);
        }
        x += cellWidth;
        if (x > gridColumns * cellWidth) {
            x = x0;
            y += cellHeight;
        }
    }
}

} // namespace

void runThumbnailPass() {
    {
        std::lock_guard<std::mutex> lock(passStateLock);
        passRunning = true;
        thumbnailPassBusy.store(1);
        thumbnailPassAbort.store(0);
        EventModify(passIdle(), EVENT_RESET);
    }
    drawPass();
    endPass();
}

DWORD thumbnailWorker(void* eventPair) {
    const HANDLE* events = static_cast<const HANDLE*>(eventPair);
    passIdle();
    for (;;) {
        EventModify(events[0], EVENT_RESET);
        if (takePassRequest()) {
            drawPass();
            endPass();
            continue;
        }
        DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            continue; // the request is taken at the top
        } else if (woken == WAIT_OBJECT_0 + 1) {
            return 0;
        } else if (woken == WAIT_FAILED) {
            if (debugOn) logMessage(u"Error: DrawThumbnailEvent");
            return 0;
        }
    }
}

void startThumbnailPass() {
    {
        std::lock_guard<std::mutex> lock(passStateLock);
        passRequested = true;
        thumbnailPassBusy.store(1);
        EventModify(passIdle(), EVENT_RESET);
    }
    EventModify(threadStartEvent, EVENT_SET);
}

bool stopThumbnailWorker(HANDLE worker, DWORD waitMs) {
    {
        std::lock_guard<std::mutex> lock(passStateLock);
        passRequested = false;
        thumbnailPassAbort.store(1);
    }
    // The stop is set, not pulsed: a worker that is still finishing a picture, and so not yet
    // waiting, finds it when it next waits instead of missing it and holding up the end.
    EventModify(threadStopEvent, EVENT_SET);
    return WaitForSingleObject(worker, waitMs) == WAIT_OBJECT_0;
}

bool abortThumbnailPass() {
    {
        std::lock_guard<std::mutex> lock(passStateLock);
        if (!thumbnailPassBusy.load()) return false;
        // A pass asked for and not yet begun is called off; a running one is told to stop.
        passRequested = false;
        if (!passRunning) {
            thumbnailPassBusy.store(0);
            EventModify(passIdle(), EVENT_SET);
            return true;
        }
        thumbnailPassAbort.store(1);
    }
    // The worker looks at the flag between pictures; its pass ends within one picture.
    WaitForSingleObject(passIdle(), INFINITE);
    return true;
}
