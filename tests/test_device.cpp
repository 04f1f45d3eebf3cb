/*
 * Gives each test its own device under a new temporary folder and removes it at the end, with
 * helpers for host files and shell commands. The constructor makes the folders, opens the device
 * and then the registry, whose path comes from the open device. The destructor closes the registry
 * before deleting the folder that holds it.
 */
#include "test_device.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"

TestDevice::TestDevice(bool withCard) {
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/zaz-test-XXXXXX";
    char* made = mkdtemp(pattern);
    base_ = made != nullptr ? made : "/tmp/zaz-test-fallback";
    for (const std::string& dir : {pictures(), program(), card()}) mkdir(dir.c_str(), 0755);
    DeviceOptions options;
    options.rootDir = root();
    options.picturesDir = pictures();
    options.programDir = program();
    if (withCard) options.storageCardDir = card();
    std::string error;
    EXPECT_TRUE(openDevice(options, &error)) << error;
    EXPECT_TRUE(openRegistryDatabase(deviceRootHost() + "/registry.db"));
}

TestDevice::~TestDevice() {
    closeRegistryDatabase();
    // Folders a test made read-only could not be emptied without the chmod.
    std::string command = "chmod -R u+w '" + base_ + "' 2>/dev/null; rm -rf '" + base_ + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cleanup of %s failed\n", base_.c_str());
}

void writeHostFile(const std::string& path, const std::string& bytes) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string command = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Error output is merged into the text. Returns -1 when the command cannot start or does not exit
// normally, such as when a signal ends it.
int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
