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

// A pass asked for and not yet begun. The start event is set rather than pulsed, and the worker
// looks at this flag after it resets the event, so a request can never fall between the end of
// one pass and the next wait.
bool passRequested = false;
// Orders the start of a pass against abortThumbnailPass: the worker takes a request and marks
// its pass busy in one step, so an abort either withdraws the request before the pass begins
// or finds the pass busy and waits for its end. (Without it an abort could come between the
// worker's wake-up and its busy flag, return at once, and the pass would then run over a list
// the main thread is changing.)
std::mutex passStartLock;

// Set while no pass runs; abortThumbnailPass waits on it.
HANDLE passIdle() {
    static HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return idle;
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

void beginPass() {
    thumbnailPassBusy.store(1);
    EventModify(passIdle(), EVENT_RESET);
    thumbnailPassAbort.store(0);
}

// A pending request begins its pass.
bool takePassRequest() {
    std::lock_guard<std::mutex> lock(passStartLock);
    if (!passRequested) return false;
    passRequested = false;
    beginPass();
    return true;
}

// The pass itself, once begun.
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
    thumbnailPassBusy.store(0);
    EventModify(passIdle(), EVENT_SET);
}

} // namespace

void runThumbnailPass() {
    {
        std::lock_guard<std::mutex> lock(passStartLock);
        beginPass();
    }
    drawPass();
}

DWORD thumbnailWorker(void* eventPair) {
    const HANDLE* events = static_cast<const HANDLE*>(eventPair);
    passIdle();
    for (;;) {
        EventModify(events[0], EVENT_RESET);
        if (takePassRequest()) {
            drawPass();
            continue;
        }
        DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            continue; // the request is taken at the top, unless an abort withdrew it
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
        std::lock_guard<std::mutex> lock(passStartLock);
        passRequested = true;
    }
    EventModify(threadStartEvent, EVENT_SET);
}

bool abortThumbnailPass() {
    {
        std::lock_guard<std::mutex> lock(passStartLock);
        const bool requested = passRequested;
        passRequested = false;
        if (!thumbnailPassBusy.load()) return requested;
        thumbnailPassAbort.store(1);
    }
    // The worker looks at the flag between pictures; its pass ends within one picture.
    WaitForSingleObject(passIdle(), INFINITE);
    return true;
}
