// A throw-away device for a fuzz target: a fresh folder under $TMPDIR (else /tmp) holding the
// device root, the pictures folder and the program folder, opened as the device and removed
// when the target ends normally. run-fuzzers points TMPDIR at its own scratch folder, so
// what a crashed run leaves behind goes with it.
#pragma once

#include <string>

struct ScratchDevice {
    std::string base;
    // Opens the device; a target that cannot have one stops at once with a message.
    ScratchDevice();
    ~ScratchDevice();
    ScratchDevice(const ScratchDevice&) = delete;
    ScratchDevice& operator=(const ScratchDevice&) = delete;

    std::string root() const { return base + "/root"; }
    std::string program() const { return base + "/program"; }
};

// Replaces a host file with the bytes; false when it cannot be written.
bool writeWholeFile(const std::string& path, const void* data, size_t size);
