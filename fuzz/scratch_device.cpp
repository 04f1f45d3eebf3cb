/*
 * Makes a private folder tree, opens it as the device and deletes it again in the destructor; a
 * failed set-up aborts, which skips the destructor.
 */
#include "scratch_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/device_fs.h"

ScratchDevice::ScratchDevice() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/zaz-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("zaz fuzz: mkdtemp");
        std::abort();
    }
    base = pattern;
    for (const std::string& dir : {root(), program(), base + "/pictures"}) mkdir(dir.c_str(), 0700);
    DeviceOptions options;
    options.rootDir = root();
    options.picturesDir = base + "/pictures";
    options.programDir = program();
    std::string error;
    if (!openDevice(options, &error)) {
        std::fprintf(stderr, "zaz fuzz: no device: %s\n", error.c_str());
        std::abort();
    }
}

ScratchDevice::~ScratchDevice() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

bool writeWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs first, so the file is closed even after a short write, and a failed final flush
    // returns false.
    return std::fclose(f) == 0 && ok;
}
