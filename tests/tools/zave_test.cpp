// zave run as zaz's tests run it: the built program sending the status messages to a "ZAZ"
// window of this process, writing its time format, and refusing bad arguments.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "test_device.h"

namespace {

// Leaves each message to the default handling. The tests look for zave's messages in the thread's
// queue through received(), so the procedure records nothing.
LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The parts of a queued message that the tests compare; window, time and cursor position are left
// out because they vary from run to run.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

bool operator==(const Sent& a, const Sent& b) {
    return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}
// GoogleTest finds this by argument-dependent lookup, so a failed comparison of Sent lists shows
// numbers instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* out) {
    *out << "{" << s.message << ", " << s.wParam << ", " << s.lParam << "}";
}

class ZaveTest : public ::testing::Test {
  protected:
    // The program's own class name, so it is given back after each test.
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = plainProcedure;
        windowClass.lpszClassName = u"ZAZ";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }
    void TearDown() override {
        // The window goes before its class, since a class that still has a window cannot be
        // unregistered. zaz_ is null in tests that opened none.
        if (zaz_ != nullptr) DestroyWindow(zaz_);
        EXPECT_TRUE(UnregisterClassW(u"ZAZ", nullptr));
        MSG message;
        // Empties the queue so that the next test does not read leftovers. The bound of 1000 ends
        // the loop even if messages keep coming.
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        std::filesystem::remove_all(windowStationFolder());
    }

    // Called only by tests that need a receiver. A failed ASSERT here returns from this helper,
    // not from the test that called it.
    void openZazWindow() {
        zaz_ = CreateWindowExW(0, u"ZAZ", u"ZAZ", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(zaz_, nullptr);
    }

    // zave --root ROOT ARGS; its exit code, with stdout and stderr in *output.
    int zave(const std::string& args, std::string* output = nullptr) {
        // The root is quoted for the shell, but args is not, so the shell splits it into words:
        // "battery 15 0" arrives as three arguments and "" as none.
        std::string command =
            std::string(ZAZ_BINARY_DIR "/zave") + " --root '" + deviceRootHost() + "' " + args;
        std::string ignored;
        return runCommand(command, output != nullptr ? output : &ignored);
    }

    // Takes the waiting messages out of the queue in order, so a second call returns only what
    // came in between.
    static std::vector<Sent> received() {
        std::vector<Sent> all;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            all.push_back({message.message, message.wParam, message.lParam});
        return all;
    }

    TestDevice device_;
    HWND zaz_ = nullptr;
};

TEST_F(ZaveTest, BadArgumentsAreRefusedWithExitCode2) {
    // Some cases sit just past a limit: 0x100000000 needs 33 bits, one more than a UINT message
    // holds, and signal 101 is one above the 100 that is accepted below.
    const char* cases[] = {
        "",
        "bogus",
        "send 1 2",
        "send x 0 0",
        "send 0x100000000 0 0",
        "battery 1",
        "battery -1 0",
        "signal 101",
        "signal",
        "icons",
        "icons radio=on",
        "icons wifi=maybe",
        "icons wifi",
        "listen --seconds -1",
        "listen now",
        "timeformat",
        "--to 0 send 1 2 3",
        "--bogus send 1 2 3",
    };
    // The window is there on purpose: without a receiver, the check for an empty queue at the end
    // would prove nothing.
    openZazWindow();
    for (const char* args : cases) {
        std::string output;
        EXPECT_EQ(zave(args, &output), 2) << args;
        // rfind with position 0 can match only at the start, so 0 means that the output begins
        // with the prefix.
        EXPECT_EQ(output.rfind("zave: ", 0), 0u) << args << ": " << output;
    }
    EXPECT_TRUE(received().empty()); // nothing was sent for a bad command line
}

TEST_F(ZaveTest, WithoutAZazWindowASendEndsWithExitCode1) {
    std::string output;
    EXPECT_EQ(zave("battery 15 0", &output), 1);
    EXPECT_NE(output.find("no \"ZAZ\" window"), std::string::npos) << output;
}

TEST_F(ZaveTest, StatusCommandsSendTheirMessagesToTheZazWindow) {
    openZazWindow();
    // A signal percentage is expected scaled to 0 to 255 and rounded down: 85 * 255 / 100 is
    // 216.75, so 216. Icons give one message per name, in the order written, and "on" is not the
    // same number for each: 1 for bluetooth, 2 for wifi, 4 for headset. 0x8015 is 32789.
    struct Case {
        const char* args;
        std::vector<Sent> expected;
    } cases[] = {
        {"battery 15 0", {{32771, 15, 0}}},
        {"battery 100 1", {{32771, 100, 1}}},
        {"signal 85", {{32778, 216, 0}}},
        {"signal 100", {{32778, 255, 0}}},
        {"signal 0", {{32778, 0, 0}}},
        {"icons bluetooth=on wifi=on profile=off data=1 headset=on",
         {{32799, 1, 0}, {32800, 2, 0}, {32807, 0, 0}, {32812, 1, 0}, {32820, 4, 0}}},
        {"icons bluetooth=off wifi=0", {{32799, 0, 0}, {32800, 0, 0}}},
        {"send 32787 0 0", {{32787, 0, 0}}},
        {"send 0x8015 0xFFFFFFFFFFFFFFFF -5", {{32789, ~WPARAM{0}, -5}}},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(zave(c.args, &output), 0) << c.args << ": " << output;
        // The whole list is compared, so an extra, missing or reordered message fails too; reading
        // it also clears the queue for the next case.
        EXPECT_EQ(received(), c.expected) << c.args;
    }
}

TEST_F(ZaveTest, TimeFormatIsWrittenAsText) {
    ASSERT_EQ(zave("timeformat HH:mm"), 0);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\Zave", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_SUCCESS));
    char16_t text[32] = {};
    // bytes goes in as the buffer's capacity, 64, and comes back as the size of the stored value.
    DWORD type = 0, bytes = sizeof text;
    EXPECT_EQ(
        RegQueryValueExW(key, u"TimeFormat", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes),
        static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(key);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(bytes, 12u); // five characters and the terminator
    EXPECT_EQ(std::u16string(text), u"HH:mm");
}

TEST_F(ZaveTest, ASecondListenerIsRefusedWhileTheFirstRuns) {
    std::string base = device_.base();
    // The shell puts the listener in the background and echo $! prints its process id. The
    // listener's own output goes to a file, so pidText holds only that number.
    std::string command = std::string(ZAZ_BINARY_DIR "/zave") + " --root '" + deviceRootHost() +
                          "' listen --seconds 20 >'" + base + "/first.out' 2>&1 & echo $!";
    std::string pidText;
    ASSERT_EQ(runCommand(command, &pidText), 0);
    pid_t first = static_cast<pid_t>(std::stol(pidText));
    // Waits up to 1000 * 10 ms, about 10 seconds, for the listener's window; that is within the 20
    // seconds it is asked to run.
    for (int i = 0; i < 1000 && FindWindowW(u"Zave", u"Zave") == nullptr; ++i) usleep(10000);
    ASSERT_NE(FindWindowW(u"Zave", u"Zave"), nullptr);

    std::string output;
    // EXPECT rather than ASSERT, so that a failure here still reaches the kill below and the first
    // listener is not left behind.
    EXPECT_EQ(zave("listen --seconds 1", &output), 3);
    EXPECT_NE(output.find("running"), std::string::npos) << output;
    kill(first, SIGTERM);
    // The listener is a child of the shell, not of this process, so waitpid cannot be used; its
    // window disappearing is the sign that it has ended.
    for (int i = 0; i < 1000 && FindWindowW(u"Zave", u"Zave") != nullptr; ++i) usleep(10000);
    EXPECT_EQ(FindWindowW(u"Zave", u"Zave"), nullptr);
}

} // namespace
