/*
 * Keeps one atomic flag, not a count, so a single close ends repeated opens.
 */
#include "platform/display/gapi_input.h"

#include <atomic>

namespace {
std::atomic<bool> captured{false};
} // namespace

int GXOpenInput() {
    captured.store(true);
    return 1;
}

int GXCloseInput() {
    captured.store(false);
    return 1;
}

bool gapiInputCaptured() {
    return captured.load();
}
