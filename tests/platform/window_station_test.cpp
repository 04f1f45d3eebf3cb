// The window station across processes: its private folder, names, stale entries of ended
// processes, records of the wrong shape, racing claims, and messages between this process,
// children of it and the zave program.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "test_device.h"

namespace {

namespace fs = std::filesystem;

LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Shared by all windows of the focus class, since a window procedure has no other place to report
// to. A test clears it before the step it measures.
std::vector<UINT> focusSeen;
LRESULT focusProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS) focusSeen.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs body in a child process and answers its exit code. The child ends with _exit, so
// nothing of it is cleaned up: a window it made is left in the station as a crash leaves it.
int inChild(const std::function<int()>& body) {
    // The child works on a copy of this process's memory, so the registered classes are usable
    // there, but whatever body changes is lost. Only the exit code comes back, or what body writes
    // to a pipe.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives -1, which no exit code can be, as those run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses lstat, so a link counts as present even when its target is gone.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Polls every 10 ms. The condition is tried before the clock is read, so one that already holds
// returns at once, and the steady clock keeps the limit free of changes to the system time.
template <typename Condition> bool waitFor(Condition condition, int seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sets an environment variable for the length of a test.
class EnvironmentGuard {
  public:
    EnvironmentGuard(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer getenv gave. The
        // name is kept only as a pointer, so it must outlive the guard, as a literal does.
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentGuard() {
        // A variable that was not set must be removed again; setting it to an empty string would
        // leave it defined.
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Gives each test its own device, the two window classes, the host focus and the path of the
// station folder. Windows made through make() are destroyed afterwards, the queue is drained and
// the station folder is deleted, so no name stays taken for the next test.
class WindowStationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The classes last as long as the process, while SetUp runs for each test. The static
        // makes the registration happen once, as registering a name again would fail.
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = plainProcedure;
            windowClass.lpszClassName = u"StationTestWindow";
            WNDCLASSW focusClass{};
            focusClass.lpfnWndProc = focusProcedure;
            focusClass.lpszClassName = u"StationFocusWindow";
            return RegisterClassW(&windowClass) != 0 && RegisterClassW(&focusClass) != 0;
        }();
        ASSERT_TRUE(registered);
        setHostFocus(true);
        // Taken before a test can point XDG_RUNTIME_DIR elsewhere, so TearDown deletes the folder
        // that was in use at the start.
        station_ = windowStationFolder();
        ASSERT_FALSE(station_.empty());
    }

    void TearDown() override {
        for (HWND window : made_) {
            if (IsWindow(window)) DestroyWindow(window);
        }
        MSG message;
        // The bound keeps a queue that never runs empty from hanging the teardown.
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        setHostWindowHook(nullptr);
        fs::remove_all(station_);
    }

    // Makes a top-level window, which enters the station under its class and title. A failed
    // creation returns null and is not recorded for TearDown.
    HWND make(const char16_t* title, DWORD style = 0,
              const char16_t* className = u"StationTestWindow") {
        HWND window = CreateWindowExW(0, className, title, style, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr);
        if (window != nullptr) made_.push_back(window);
        return window;
    }

    std::string namePath(const char16_t* className, const char16_t* title) const {
        return station_ + "/" + stationNameFor(className, title);
    }

    // Starts "zave --root ROOT ARGS" in the background, its output going to files.
    pid_t startZave(std::vector<std::string> args) {
        // Set before the fork, because the child redirects its output to this path and the parent
        // reads it later.
        outPath_ = device_.base() + "/zave.out";
        pid_t pid = fork();
        if (pid == 0) {
            freopen(outPath_.c_str(), "w", stdout);
            freopen((device_.base() + "/zave.err").c_str(), "w", stderr);
            std::string program = ZAZ_BINARY_DIR "/zave";
            std::vector<std::string> all = {program, "--root", deviceRootHost()};
            all.insert(all.end(), args.begin(), args.end());
            // argv points into the strings of all, so all must not change after this loop. execv
            // needs the null pointer at the end.
            std::vector<char*> argv;
            for (std::string& arg : all) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit keeps the child from running the exit handlers
            // and flushing the buffers it copied from the test process.
            _exit(127);
        }
        return pid;
    }

    std::string zaveOutput() const { return readHostFile(outPath_); }

    TestDevice device_;
    std::string station_;
    std::string outPath_;
    std::vector<HWND> made_;
};

TEST_F(WindowStationTest, TheStationIsAPrivateFolderOfTheUser) {
    // Checks the station folder and the folder above it, whose path is the part before the last
    // slash.
    for (const std::string& folder : {station_, station_.substr(0, station_.rfind('/'))}) {
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 takes in the set-user, set-group and sticky bits, so none of them may be
        // set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(info.st_uid, geteuid());
    }

    // Under a runtime folder: a station folder of ours with a wider mode is narrowed; one
    // that is a link, or another user's, is not used, and windows then stay in this process.
    std::string runtime = device_.base() + "/runtime";
    fs::create_directories(runtime);
    EnvironmentGuard guard("XDG_RUNTIME_DIR", runtime);
    std::string base = runtime + "/zaz-station";
    // Looking up leaves no trace where no window ever was.
    EXPECT_EQ(FindWindowW(u"Divedi", u"Divedi"), nullptr);
    SendMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
    EXPECT_FALSE(exists(base));
    mkdir(base.c_str(), 0755);
    std::string folder = windowStationFolder();
    // rfind with position 0 can match only at the start, so this asks whether the folder lies
    // below base.
    ASSERT_EQ(folder.rfind(base + "/", 0), 0u) << folder;
    struct stat info {};
    ASSERT_EQ(stat(base.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    fs::remove_all(base);
    // The link gets a real folder as its target, so the refusal can only come from base being a
    // link.
    fs::create_directories(device_.base() + "/elsewhere");
    ASSERT_EQ(symlink((device_.base() + "/elsewhere").c_str(), base.c_str()), 0);
    // The capture spans the lookup and the creation; a notice written by either satisfies the
    // check below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(windowStationFolder(), "");
    HWND alone = make(u"Alone");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(FindWindowW(u"StationTestWindow", u"Alone"), alone);
    DestroyWindow(alone);

    // Giving a folder to another user needs root, so this part is passed over for other users.
    // fs::remove takes away the link itself and leaves its target.
    if (geteuid() == 0) {
        fs::remove(base);
        mkdir(base.c_str(), 0700);
        ASSERT_EQ(chown(base.c_str(), 12345, 12345), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(windowStationFolder(), "");
        // The text is not checked, but the capture has to be ended before another can start.
        testing::internal::GetCapturedStderr();
    }
}

TEST(WindowStationNames, NamesArePlainFileNamesThatKeepWindowsApart) {
    // The pairs "a.b" with "c" and "a" with "b.c" would become the same name if the parts were
    // just joined with a dot. The two classes of 300 letters exceed the 200 byte limit and differ
    // only in their titles, so shortening must still keep them apart.
    struct Case {
        std::u16string className, title;
    } cases[] = {
        {u"ZAZ", u"ZAZ"},
        {u"Divedi", u"Divedi"},
        {u"a/b", u".."},
        {u"a.b", u"c"},
        {u"a", u"b.c"},
        {u"", u""},
        {u"\u00e9t\u00e9", u"\U0001F600"},
        {std::u16string(300, u'x'), u"long"},
        {std::u16string(300, u'x'), u"longer"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        std::string name = stationNameFor(c.className, c.title);
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_LE(name.size(), 200u) << name;
        EXPECT_EQ(name[0], 'w');
        for (const std::string& other : names) EXPECT_NE(name, other);
        names.push_back(name);
    }
    // As in FindWindowW, the class is compared without regard to case and the title exactly.
    EXPECT_EQ(stationNameFor(u"zaz", u"ZAZ"), stationNameFor(u"ZAZ", u"ZAZ"));
    EXPECT_NE(stationNameFor(u"ZAZ", u"zaz"), stationNameFor(u"ZAZ", u"ZAZ"));
}

// Writes raw datagrams to a window's socket: six malformed ones, then a valid one. They are empty,
// one byte short, wrong in byte 0, wrong in byte 4, one byte too long, and 200 zero bytes. Only
// the valid record may come out of the queue.
TEST_F(WindowStationTest, RecordsOfTheWrongShapeAreRefused) {
    HWND window = make(u"Receiver");
    ASSERT_NE(window, nullptr);
    std::string path = stationSocketPath(reinterpret_cast<uintptr_t>(window));
    ASSERT_TRUE(exists(path));

    StationRecord record;
    record.message = WM_USER + 5;
    record.senderPid = 1;
    record.wParam = 1;
    // The record holds lParam as an unsigned 64-bit number; the receiver must read it back as the
    // signed -2.
    record.lParam = static_cast<uint64_t>(-2);
    uint8_t valid[stationRecordBytes];
    encodeStationRecord(record, valid);
    std::vector<std::vector<uint8_t>> refused = {
        {},
        std::vector<uint8_t>(valid, valid + stationRecordBytes - 1),
        std::vector<uint8_t>(valid, valid + stationRecordBytes),
        std::vector<uint8_t>(valid, valid + stationRecordBytes),
    };
    // Flipping all bits makes the byte differ from the right one, whatever that is.
    refused[2][0] ^= 0xFF; // wrong magic
    refused[3][4] = 7;     // unknown kind
    std::vector<uint8_t> longer(valid, valid + stationRecordBytes);
    longer.push_back(0);
    refused.push_back(longer);
    refused.push_back(std::vector<uint8_t>(200, 0));

    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves its last byte alone, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    auto sendBytes = [&](const uint8_t* bytes, size_t size) {
        return sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    for (const auto& bytes : refused) {
        // Sending succeeds even for malformed records, as the kernel only carries the bytes; the
        // refusal is up to the receiver.
        EXPECT_EQ(sendBytes(bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Sent last: datagrams on this socket arrive in order, so once the valid record is taken the
    // malformed ones have been passed over.
    EXPECT_EQ(sendBytes(valid, sizeof valid), static_cast<ssize_t>(sizeof valid));
    close(fd);

    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_USER + 5);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(message.lParam, -2);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowStationTest, EntriesOfEndedProcessesAreRemoved) {
    // A child makes a window and ends without cleaning up, as a crash would.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child's memory is separate, so it hands over the window number through the pipe. It
    // exits with 0 only if the whole number was written and is not zero, which it would be after a
    // failed creation.
    auto leaveStale = [&] {
        return inChild([&] {
            HWND window = CreateWindowExW(0, u"StationTestWindow", u"Stale", 0, 0, 0, 0, 0, nullptr,
                                          nullptr, nullptr, nullptr);
            uintptr_t number = reinterpret_cast<uintptr_t>(window);
            return write(pipeEnds[1], &number, sizeof number) == sizeof number && number ? 0 : 1;
        });
    };
    uintptr_t stale = 0;
    ASSERT_EQ(leaveStale(), 0);
    ASSERT_EQ(read(pipeEnds[0], &stale, sizeof stale), static_cast<ssize_t>(sizeof stale));
    std::string name = namePath(u"StationTestWindow", u"Stale");
    std::string socketPath = stationSocketPath(stale);
    // Both entries must have outlived the child, or finding them gone further down would prove
    // nothing.
    ASSERT_TRUE(exists(name));
    ASSERT_TRUE(exists(socketPath));

    // The entries are still there before these two lookups and gone after them.
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(stale)));
    EXPECT_EQ(FindWindowW(u"StationTestWindow", u"Stale"), nullptr);
    EXPECT_FALSE(exists(name));
    EXPECT_FALSE(exists(socketPath));

    // A message to a stale window fails, and a stale name does not keep a new window out.
    ASSERT_EQ(leaveStale(), 0);
    ASSERT_EQ(read(pipeEnds[0], &stale, sizeof stale), static_cast<ssize_t>(sizeof stale));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(stale), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(exists(stationSocketPath(stale)));
    // The title was not looked up after the second child ended, so make() itself has to cope with
    // a name entry left behind.
    EXPECT_NE(make(u"Stale"), nullptr);
}

// Six children try to create the same window at once, over four rounds. Closing the write end of a
// pipe serves as a signal to all of them: a read returns as soon as no process holds that end
// open.
TEST_F(WindowStationTest, OfProcessesRacingForANameExactlyOneWins) {
    constexpr int racers = 6;
    for (int round = 0; round < 4; ++round) {
        int start[2], results[2], finish[2];
        ASSERT_EQ(pipe(start), 0);
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(finish), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < racers; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                char go;
                // Each child must drop the write ends it inherited, or its own copy would keep the
                // reads below waiting for ever. The start read also waits until every sibling has
                // done the same, so none goes ahead early.
                close(start[1]);
                close(finish[1]);
                [[maybe_unused]] ssize_t r = read(start[0], &go, 1); // all start together
                HWND window = CreateWindowExW(0, u"StationTestWindow", u"Racer", 0, 0, 0, 0, 0,
                                              nullptr, nullptr, nullptr, nullptr);
                char won = window != nullptr ? '1' : '0';
                [[maybe_unused]] ssize_t w = write(results[1], &won, 1);
                // If the winner ended sooner, its entry would be stale and a slower racer could
                // rightly take the name, giving two winners.
                r = read(finish[0], &go, 1); // the winner holds its window until all tried
                _exit(0);
            }
            children.push_back(pid);
        }
        close(start[0]);
        close(finish[0]);
        close(results[1]);
        close(start[1]); // go
        int winners = 0;
        for (int i = 0; i < racers; ++i) {
            char won = 0;
            ASSERT_EQ(read(results[0], &won, 1), 1);
            winners += won == '1';
        }
        close(results[0]);
        // Lets the children end, and so has to follow the reading of all results and precede
        // waitpid, which would otherwise wait without end.
        close(finish[1]);
        // With every child reaped, the winner's entry is stale, so the next round can claim the
        // name again and also races over a leftover entry.
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
        EXPECT_EQ(winners, 1) << "round " << round;
    }
}

TEST_F(WindowStationTest, AnotherProcessBringsAWindowToTheFront) {
    // The second instance's handover: ShowWindow and SetForegroundWindow from another process.
    focusSeen.clear();
    HWND first = make(u"Front", WS_VISIBLE, u"StationFocusWindow");
    // Made second, it takes the foreground from the first window, so there is a change to observe.
    HWND other = make(u"Cover", WS_VISIBLE);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GetForegroundWindow(), other);
    // Drops the focus message the first window got when it was created.
    focusSeen.clear();

    int shown = inChild([] {
        // The exit code tells the failures apart: 1 when the window is not found, 2 when one of
        // the two calls is refused.
        HWND found = FindWindowW(u"StationFocusWindow", u"Front");
        if (found == nullptr) return 1;
        return ShowWindow(found, SW_SHOW) && SetForegroundWindow(found) ? 0 : 2;
    });
    ASSERT_EQ(shown, 0);
    // The child cannot change this process's windows directly. The loop lets this process take in
    // what was sent before the results are checked.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_EQ(GetForegroundWindow(), first);
    // Showing the window and bringing it to the front together give it the focus once.
    EXPECT_EQ(focusSeen, (std::vector<UINT>{WM_SETFOCUS}));
}

TEST_F(WindowStationTest, ThisProcessAndZaveReachEachOther) {
    HWND ours = make(u"ZAZ");
    ASSERT_NE(ours, nullptr);
    pid_t zave = startZave({"listen", "--seconds", "30"});
    ASSERT_GT(zave, 0);
    HWND divedi = nullptr;
    // Waits for both of zave's windows, because a broadcast sent after only the first had appeared
    // could miss the second.
    ASSERT_TRUE(waitFor([&] {
        divedi = FindWindowW(u"Divedi", u"Divedi");
        return divedi != nullptr && FindWindowW(u"Zave", u"Zave") != nullptr;
    }));
    EXPECT_TRUE(IsWindow(divedi));

    WPARAM ourNumber = reinterpret_cast<WPARAM>(ours);
    EXPECT_TRUE(PostMessageW(divedi, 32804, ourNumber, 0));
    // The broadcast must leave nothing in this process's own queue, as the first message taken
    // from it below has to be 32771.
    SendMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
    // zave prints its numbers in decimal: WM_WININICHANGE appears as 26 and 0xF2 as 242.
    std::string announced = "32804 wParam=" + std::to_string(ourNumber) + " lParam=0 window=Divedi";
    EXPECT_TRUE(waitFor([&] {
        std::string out = zaveOutput();
        return out.find(announced) != std::string::npos &&
               out.find("26 wParam=242 lParam=0 window=Divedi") != std::string::npos &&
               out.find("26 wParam=242 lParam=0 window=Zave") != std::string::npos;
    })) << zaveOutput();

    // Our window's number, handed to another process, reaches this window.
    std::string command = std::string(ZAZ_BINARY_DIR "/zave") + " --root '" + deviceRootHost() +
                          "' --to " + std::to_string(ourNumber) + " send 32771 15 -1";
    std::string output;
    // The command has ended by the time its exit code is known, so a single look into the queue is
    // enough.
    EXPECT_EQ(runCommand(command, &output), 0) << output;
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, ours);
    EXPECT_EQ(message.message, 32771u);
    EXPECT_EQ(message.wParam, 15u);
    EXPECT_EQ(message.lParam, -1);

    // Ended in order, zave takes its windows out of the station.
    kill(zave, SIGTERM);
    int status = 0;
    waitpid(zave, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The files are checked before FindWindowW is called, because a lookup removes stale entries
    // itself and would hide a cleanup that zave had missed.
    EXPECT_FALSE(exists(namePath(u"Divedi", u"Divedi")));
    EXPECT_FALSE(exists(stationSocketPath(reinterpret_cast<uintptr_t>(divedi))));
    EXPECT_EQ(FindWindowW(u"Divedi", u"Divedi"), nullptr);
}

} // namespace
