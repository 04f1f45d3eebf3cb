/*
 * Registers a sleep hook that saves the screen as a numbered PNG at each call, starting with
 * frame-00001.png.
 */
#include "app/frame_recorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/frontend/phone_turn.h"
#include "platform/screenshot.h"

namespace {

std::string recordFolder;
int recordedFrames = 0;

void recordFrame(DWORD) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", ++recordedFrames);
    writeScreenshotPng(recordFolder + name, holdOrientation());
}

} // namespace

bool startFrameRecorder(const std::string& folder) {
    // An existing path passes this test, so the stat below makes sure that it is a folder and not
    // a file.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    recordFolder = folder;
    recordedFrames = 0;
    setSleepHook(recordFrame);
    return true;
}
