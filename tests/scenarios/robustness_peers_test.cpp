// Peers that die without a word: the lock-screen program or a first instance killed, their
// windows left behind in the window station. The next program that looks for them finds
// nothing alive, removes what was left, and goes on as if they had never been there.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../screens/test_pictures.h"
#include "platform/window/window_station.h"
#include "scenario.h"

namespace {

bool present(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Where a window's name link points (its socket), empty when there is none.
std::string linkTarget(const std::string& namePath) {
    char target[256];
    ssize_t n = readlink(namePath.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

template <typename Condition> bool waitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t startInBackground(const std::string& command) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void killHard(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

// zave killed: its windows stay in the station. The program's start looks for them, finds
// their sockets dead and removes them; it tells nobody, waits for nobody, and ends normally.
TEST(RobustnessPeers, KilledLockScreenProgramIsClearedFromTheStation) {
    Scenario scenario;
    const std::string station = windowStationFolder();
    ASSERT_FALSE(station.empty());
    const std::string divedi = station + "/" + stationNameFor(u"Divedi", u"Divedi");
    const std::string out = scenario.device().base() + "/zave.out";
    pid_t zave = startInBackground("exec " + scenario.tool("zave") + " listen --seconds 30 > '" +
                                   out + "' 2>&1");
    ASSERT_TRUE(waitFor([&] { return readHostFile(out).find("listening") != std::string::npos; }));
    killHard(zave);
    const std::string socket = station + "/" + linkTarget(divedi);
    ASSERT_TRUE(present(divedi));
    ASSERT_TRUE(present(socket));

    const auto started = std::chrono::steady_clock::now();
    ScenarioRun run = scenario.run("wait 500\nidle\nkey F3\nwait 3000\n");
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count() /
                         1000.0;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_LT(seconds, 5.0);
    EXPECT_FALSE(present(divedi));
    EXPECT_FALSE(present(socket));
}

// A first instance killed: its name and socket stay. A new start does not hand its picture
// to the dead one; it runs as the first instance, shows the picture, and takes the name.
TEST(RobustnessPeers, KilledFirstInstanceDoesNotSwallowTheNextStart) {
    Scenario scenario;
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 320, 240, 0x336699);
    const std::string station = windowStationFolder();
    const std::string zazName = station + "/" + stationNameFor(u"ZAZ", u"ZAZ");
    writeHostFile(scenario.device().base() + "/long.script", "sleep 60000\n");
    pid_t first = startInBackground("cd '" + scenario.device().base() + "' && exec " +
                                    scenario.zazCommand() + " --headless --script long.script");
    ASSERT_TRUE(waitFor([&] { return present(zazName); }));
    const std::string deadSocket = station + "/" + linkTarget(zazName);
    killHard(first);
    ASSERT_TRUE(present(zazName));

    ScenarioRun run = scenario.run("wait 500\nidle\nstate viewer.json\nquit\n", "pictures/a.bmp");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string state = scenario.readJson("viewer.json");
    EXPECT_EQ(jsonValue(state, "uiState"), "2");
    EXPECT_EQ(jsonValue(state, "shownPath"), "\\My Documents\\My Pictures\\a.bmp");
    EXPECT_FALSE(present(deadSocket));
    // Ended in order, the new instance leaves nothing behind.
    EXPECT_FALSE(present(zazName));
}
