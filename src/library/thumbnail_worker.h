// The thumbnail worker: one background thread that builds the grid's thumbnails, woken by the
// main thread for one pass at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include <mutex>

#include "platform/types.h"

struct Image;

// Set from the moment a pass is asked for until no pass is asked for or running; the main
// thread changes the FileList and gridImage only while it is clear.
extern std::atomic<uint8_t> thumbnailPassBusy;
// Set by the main thread to make a running pass stop at its next picture.
extern std::atomic<uint8_t> thumbnailPassAbort;
extern std::atomic<uint8_t> thumbnailPassDeferred;

// The worker's picture: each thumbnail passes through it (made by the skin loading at the
// thumbnail box size).
extern Image thumbnailImage;
// Held for one cell drawn into gridImage and for the frame's copy of gridImage.
extern std::mutex gridImageLock;

// One pass over the FileList in list order, as the worker makes it when woken.
void runThumbnailPass();

// The thread's start routine; its parameter is the handle pair {ThreadStart, ThreadStop}.
DWORD thumbnailWorker(void* eventPair);
// Asks the worker for a pass; a request made while the worker finishes the previous pass is
// kept until it waits again.
void startThumbnailPass();
// Stops a running pass and returns once it has really ended; a pass asked for and not begun
// is called off. True when a pass was running or asked for (the caller may ask again).
bool abortThumbnailPass();
// The shutdown's end of the worker: stops its pass and the thread, and waits for at most
// waitMs. True when the thread has ended.
bool stopThumbnailWorker(HANDLE worker, DWORD waitMs);

// The events the worker uses (set by the start-up before the thread starts).
extern HANDLE threadStartEvent;
extern HANDLE threadStopEvent;
