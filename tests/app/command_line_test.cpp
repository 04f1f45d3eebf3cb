// The zaz program run as a user runs it: options, exit codes and the mount table.
#include <string>

#include <gtest/gtest.h>

#include "test_device.h"

namespace {
std::string zaz() {
    return std::string(ZAZ_BINARY_DIR) + "/zaz";
}
} // namespace

TEST(ZazCommandLine, BadOptionsGiveAMessageAndExitCode2) {
    TestDevice device;
    writeHostFile(device.base() + "/plain", "x");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"--root", "option --root needs a value"},
        {"--device", "option --device needs a value"},
        {"--device nokia", "unknown device nokia"},
        {"--storage-card", "needs a value"},
        {"--root '" + device.base() + "/plain/sub'", "cannot create the device root"},
        {"--root '" + device.root() + "' --storage-card /nonexistent/card", "does not exist"},
        {"a b", "only one picture or folder"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runCommand(zaz() + " " + c.args, &output), 2) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
}

TEST(ZazCommandLine, MountsHelpAndVersion) {
    TestDevice device;
    std::string output;
    std::string common = " --root '" + device.root() + "' --pictures '" + device.pictures() + "'";
    ASSERT_EQ(
        runCommand(zaz() + common + " --storage-card '" + device.card() + "' --mounts", &output),
        0);
    EXPECT_NE(output.find("\\My Documents\\My Pictures    " + device.pictures()), std::string::npos)
        << output;
    EXPECT_NE(output.find("\\Storage Card"), std::string::npos);
    EXPECT_NE(output.find("\\Host"), std::string::npos);
    EXPECT_NE(output.find("\\Program Files\\ZAZ"), std::string::npos);
    EXPECT_EQ(runCommand(zaz() + " --help", &output), 0);
    EXPECT_NE(output.find("usage: zaz"), std::string::npos);
    EXPECT_EQ(runCommand(zaz() + " --version", &output), 0);
    EXPECT_EQ(output, "zaz 0.40\n");
}
