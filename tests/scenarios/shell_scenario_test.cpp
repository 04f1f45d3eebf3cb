// The program's start, single instance and quit, driven as a user drives it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "scenario.h"

namespace {

// Waits until a window named "ZAZ" of this device takes a message.
bool waitForProgramWindow(Scenario& scenario) {
    for (int i = 0; i < 200; ++i) {
        if (runCommand(scenario.tool("zave") + " send 0 0 0") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

} // namespace

TEST(ShellScenario, LogHoldsTheFourFixedLinesWithDebugOff) {
    Scenario scenario;
    ScenarioRun run = scenario.run("wait 500\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scenario.logMessages(),
              " zaz v0.40\nZAZ Emulated QVGA\nWM5.2 sysWidth=240 sysHeight=320 A=0 D=2\nquit\n");
}

TEST(ShellScenario, StartFolderFromTheCommandLine) {
    struct Case {
        const char* argument; // relative to the test's folder
        const char* grid;
        const char* browsed;
    } cases[] = {
        {"pictures/Trip/x.jpg", "\\My Documents\\My Pictures\\Trip", "\\My Documents\\My Pictures"},
        {"'pictures/Trip/x.jpg '", "\\My Documents\\My Pictures\\Trip",
         "\\My Documents\\My Pictures"},
        {"pictures/Trip/x.jpgZ", "\\My Documents\\My Pictures\\Trip",
         "\\My Documents\\My Pictures"},
        {"pictures/Trip", "\\My Documents\\My Pictures\\Trip", "\\My Documents\\My Pictures"},
        {"pictures/Trip/notes.txt", "\\My Documents\\My Pictures", "\\My Documents"},
        {"missing/place", "\\", "\\"},
        {"root/Temp", "\\Temp", "\\"},
        {"", "\\My Documents\\My Pictures", "\\My Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Scenario scenario;
        writeHostFile(scenario.device().pictures() + "/Trip/x.jpg", "not really a picture");
        writeHostFile(scenario.device().pictures() + "/Trip/notes.txt", "text");
        ScenarioRun run = scenario.run("wait 100\nstate s.json\n", c.argument);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string state = scenario.readJson("s.json");
        EXPECT_EQ(jsonValue(state, "gridFolder"), c.grid);
        EXPECT_EQ(jsonValue(state, "browsedFolder"), c.browsed);
    }
}

// A second start hands an existing picture over to the running program and ends at once;
// anything else hands nothing over.
TEST(ShellScenario, SecondInstanceHandsItsPictureOver) {
    struct Case {
        const char* argument;
        bool handedOver;
    } cases[] = {
        {"pictures/a.jpg", true},        {"pictures", false}, {"pictures/notes.txt", false},
        {"pictures/missing.jpg", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Scenario scenario;
        writeHostFile(scenario.device().pictures() + "/a.jpg", "x");
        writeHostFile(scenario.device().pictures() + "/notes.txt", "x");
        ASSERT_EQ(runCommand(scenario.tool("zaz-reg") +
                             " set 'HKCU\\Software\\Dizez\\ZAZ' DebugOn dword1 1"),
                  0);
        scenario.start("sleep 60000\n");
        ASSERT_TRUE(waitForProgramWindow(scenario));

        std::string output;
        std::string second = "cd '" + scenario.device().base() + "' && " + scenario.zazCommand() +
                             " --headless " + c.argument;
        EXPECT_EQ(runCommand(second, &output), 0) << output;
        std::string stored;
        int found = runCommand(
            scenario.tool("zaz-reg") + " get 'HKCU\\Software\\Dizez\\ZAZ' OpenFilename", &stored);
        if (c.handedOver) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(stored, "\\My Documents\\My Pictures\\a.jpg\n");
        } else {
            EXPECT_NE(found, 0) << stored;
        }
        // Give the first program a moment to take the message, then end it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        runCommand(scenario.tool("zave") + " send 16 0 0"); // WM_CLOSE
        ScenarioRun first = scenario.finish();
        EXPECT_EQ(first.exitCode, 0) << first.output;
        std::string log = scenario.logMessages();
        EXPECT_EQ(log.find("Open Direct:\\My Documents\\My Pictures\\a.jpg") != std::string::npos,
                  c.handedOver)
            << log;
    }
}

// The start tells the lock-screen program the program's window twice, the orderly quit (the
// Talk key) tells it once more, and the program ends with exit code 0.
TEST(ShellScenario, StartAndQuitTellTheLockScreenProgram) {
    Scenario scenario;
    std::string listenOut = scenario.device().base() + "/zave.out";
    pid_t zave = fork();
    if (zave == 0) {
        std::string command =
            "exec " + scenario.tool("zave") + " listen --seconds 20 > '" + listenOut + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        listening = readHostFile(listenOut).find("listening") != std::string::npos;
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ScenarioRun run = scenario.run("wait 500\nkey F3\nwait 3000\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(zave, SIGTERM);
    waitpid(zave, nullptr, 0);
    std::string heard = readHostFile(listenOut);
    // The three messages carry the same window, in this order.
    size_t hello = heard.find("32804 wParam=");
    size_t again = heard.find("32818 wParam=");
    size_t bye = heard.find("32819 wParam=");
    ASSERT_NE(hello, std::string::npos) << heard;
    ASSERT_NE(again, std::string::npos) << heard;
    ASSERT_NE(bye, std::string::npos) << heard;
    EXPECT_LT(hello, again);
    EXPECT_LT(again, bye);
    auto windowOf = [&](size_t at) {
        size_t start = heard.find('=', at) + 1;
        return heard.substr(start, heard.find(' ', start) - start);
    };
    EXPECT_NE(windowOf(hello), "0");
    EXPECT_EQ(windowOf(hello), windowOf(again));
    EXPECT_EQ(windowOf(hello), windowOf(bye));
}

// Two starts at the same moment still end with exactly one program running: the other hands
// over and ends at once.
TEST(ShellScenario, SimultaneousStartsLeaveOneRunning) {
    for (int round = 0; round < 3; ++round) {
        Scenario scenario;
        writeHostFile(scenario.device().base() + "/run.script", "sleep 1500\nquit\n");
        std::string command = "cd '" + scenario.device().base() + "' && exec " +
                              scenario.zazCommand() + " --headless --script run.script";
        auto started = std::chrono::steady_clock::now();
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        int quick = 0, full = 0;
        for (int ended = 0; ended < 2; ++ended) {
            int status = 0;
            pid_t pid = waitpid(-1, &status, 0);
            EXPECT_TRUE(pid == pids[0] || pid == pids[1]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
            (ms < 1200 ? quick : full) += 1;
        }
        EXPECT_EQ(quick, 1);
        EXPECT_EQ(full, 1);
    }
}

// A worker stuck in a decode (here: a picture that never delivers its bytes) does not keep
// the program from ending.
TEST(ShellScenario, StuckWorkerDoesNotHangTheQuit) {
    Scenario scenario;
    std::string fifo = scenario.device().pictures() + "/stuck.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto started = std::chrono::steady_clock::now();
    ScenarioRun run = scenario.run("wait 500\nkey F3\nwait 3000\n");
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_LT(seconds, 5);
    EXPECT_NE(scenario.logMessages().find("quit"), std::string::npos);
}

// The desktop front end runs the same program: here on SDL's memory display, closed from
// outside as a user closes the window.
TEST(ShellScenario, DesktopWindowRunsAndCloses) {
    Scenario scenario;
    std::string out = scenario.device().base() + "/sdl.out";
    // SDL's video drivers keep some allocations to the end of the process, which the leak
    // check of a sanitizer build would count as ours.
    std::string command = "cd '" + scenario.device().base() +
                          "' && SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 exec " +
                          scenario.zazCommand() + " --zoom 1 > '" + out + "' 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(waitForProgramWindow(scenario)) << readHostFile(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(runCommand(scenario.tool("zave") + " send 16 0 0"), 0); // WM_CLOSE
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readHostFile(out);
    EXPECT_EQ(scenario.logMessages(),
              " zaz v0.40\nZAZ Emulated QVGA\nWM5.2 sysWidth=240 sysHeight=320 A=0 D=2\nquit\n");
}
