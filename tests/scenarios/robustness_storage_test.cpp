// Storage that lets the program down: damaged thumbnail cache files, a cache folder that
// cannot be written, and a storage card that is gone at the next start or while the program
// runs. The grid still shows every picture it can reach, nothing is reported, the run ends
// normally.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../actions/shot_pixels.h"
#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

const char* gridShot = "wait 300\nidle\nsleep 300\nidle\nstate grid.json\nshot grid.png\n";

// Solid pictures written long ago, so a cache file written now is always newer.
void writeOldPictures(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/p" + std::to_string(i) + ".bmp";
        writeSolidBmp(path, 320, 240, 0x183048 * (i + 1));
        utimbuf old{1500000000, 1500000000};
        utime(path.c_str(), &old);
    }
}

std::string cacheFileOf(const std::string& cacheFolder, int i) {
    return cacheFolder + "/_My Documents_My Pictures_p" + std::to_string(i) + ".bmp.zaz";
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

uint32_t little32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// A cache file as the writer makes it: a header whose length is width x height x 2, and
// exactly that many pixel bytes behind it.
bool wholeCacheFile(const std::string& bytes) {
    if (bytes.size() < 20) return false;
    const uint64_t length = uint64_t{little32(bytes, 0)} * little32(bytes, 4) * 2;
    return length > 0 && little32(bytes, 8) == length && bytes.size() == 20 + length;
}

// The thumbnail cells of the first rows of two grid shots (qvga: 58 x 58 at 1 + 60 c, from
// y 50) hold the same pixels.
bool sameThumbnails(const std::string& a, const std::string& b, int count) {
    ShotPixels first, second;
    if (!readShot(a, first) || !readShot(b, second)) return false;
    for (int i = 0; i < count; ++i) {
        const int x = 1 + (i % 4) * 60, y = 50 + (i / 4) * 60;
        if (!sameRect(first, second, x, y, x + 58, y + 58)) return false;
    }
    return true;
}

// The grid shot of a fresh device over the same pictures, for comparison.
struct ReferenceGrid {
    Scenario scenario;
    std::string shot = scenario.device().base() + "/grid.png";
    explicit ReferenceGrid(int count) {
        writeOldPictures(scenario.device().pictures(), count);
        ScenarioRun run = scenario.run(gridShot);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
};

// The second of the three [w,h] of "slotSizes": the slot of the shown picture.
std::string shownSlot(const std::string& state) {
    size_t at = state.find("\"slotSizes\": [[");
    if (at == std::string::npos) return "(missing)";
    at = state.find("],[", at);
    if (at == std::string::npos) return "(missing)";
    at += 3;
    return state.substr(at, state.find(']', at) - at);
}

// Every file below a folder: its bytes and its last-write time.
std::map<std::string, std::pair<std::string, int64_t>> snapshot(const std::string& folder) {
    std::map<std::string, std::pair<std::string, int64_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        struct stat info {};
        stat(entry.path().c_str(), &info);
        files[entry.path().string()] = {readHostFile(entry.path().string()),
                                        int64_t{info.st_mtim.tv_sec} * 1000000000 +
                                            info.st_mtim.tv_nsec};
    }
    return files;
}

} // namespace

// Every way a cache file can be damaged makes it unreadable: the picture is decoded again,
// the grid is the same as with no cache at all, and a whole file is written in its place. An
// intact file is used as it is.
TEST(RobustnessStorage, DamagedCacheFilesAreRebuilt) {
    Scenario scenario;
    writeOldPictures(scenario.device().pictures(), 6);
    ScenarioRun first = scenario.run(gridShot);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string cache = scenario.device().root() + "/_cache";
    const std::string intact = readHostFile(cacheFileOf(cache, 0));
    ASSERT_TRUE(wholeCacheFile(intact));
    const std::string header = intact.substr(0, 20);
    const struct {
        int picture;
        std::string bytes;
    } damages[] = {
        {1, intact.substr(0, intact.size() / 2)},                                   // cut short
        {2, header.substr(0, 8) + le32(0xFFFFFFF0u) + intact.substr(12)},           // lying length
        {3, le32(4096) + le32(4096) + le32(4096u * 4096u * 2) + intact.substr(12)}, // too short
        {4, "this is not a thumbnail"},
        {5, ""},
    };
    for (const auto& d : damages) writeHostFile(cacheFileOf(cache, d.picture), d.bytes);

    ScenarioRun second = scenario.run(gridShot);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, "");
    ReferenceGrid reference(6);
    EXPECT_TRUE(sameThumbnails(scenario.device().base() + "/grid.png", reference.shot, 6));
    EXPECT_EQ(readHostFile(cacheFileOf(cache, 0)), intact);
    for (const auto& d : damages) {
        const std::string rebuilt = readHostFile(cacheFileOf(cache, d.picture));
        EXPECT_TRUE(wholeCacheFile(rebuilt)) << "picture " << d.picture;
        EXPECT_EQ(rebuilt.substr(0, 12), intact.substr(0, 12)) << "picture " << d.picture;
    }
}

// A cache folder that cannot be made or written: each start decodes every picture again and
// shows the same grid, and no error is shown.
TEST(RobustnessStorage, ACacheThatCannotBeWrittenOnlyCostsTime) {
    struct Case {
        const char* what;
        bool needsPermissions; // root writes into read-only folders all the same
        void (*prepare)(const std::string& cacheFolder);
    } cases[] = {
        {"its place taken by a file", false,
         [](const std::string& folder) { writeHostFile(folder, "x"); }},
        {"a read-only folder", true,
         [](const std::string& folder) {
             mkdir(folder.c_str(), 0755);
             chmod(folder.c_str(), 0555);
         }},
    };
    ReferenceGrid reference(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPermissions && geteuid() == 0) continue;
        Scenario scenario;
        writeOldPictures(scenario.device().pictures(), 5);
        const std::string cache = scenario.device().root() + "/_cache";
        c.prepare(cache);
        for (int start = 0; start < 2; ++start) {
            ScenarioRun run = scenario.run(gridShot);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(jsonValue(scenario.readJson("grid.json"), "pictureCount"), "5");
            EXPECT_TRUE(sameThumbnails(scenario.device().base() + "/grid.png", reference.shot, 5));
            EXPECT_FALSE(exists(cacheFileOf(cache, 0)));
        }
    }
}

// The grid folder and the cache folder were on a storage card that is not there at the next
// start: the program starts on the root, writes no cache file anywhere, and ends normally;
// the card's own files are untouched when it comes back.
TEST(RobustnessStorage, StorageCardGoneAtTheNextStart) {
    Scenario scenario(true);
    const std::string card = scenario.device().card();
    for (int i = 0; i < 3; ++i)
        writeSolidBmp(card + "/DCIM/c" + std::to_string(i) + ".bmp", 320, 240, 0x203040 * (i + 1));
    ScenarioRun first = scenario.run(gridShot, "'" + card + "/DCIM'");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(jsonValue(scenario.readJson("grid.json"), "gridFolder"), "\\Storage Card\\DCIM");
    const std::string cached = card + "/_cache/_Storage Card_DCIM_c0.bmp.zaz";
    ASSERT_TRUE(exists(cached));
    const std::string cachedBytes = readHostFile(cached);

    const std::string away = scenario.device().base() + "/card-away";
    ASSERT_EQ(rename(card.c_str(), away.c_str()), 0);
    // The same program on the same device, started without its card.
    std::string command = scenario.zazCommand();
    command.erase(command.find(" --storage-card"));
    writeHostFile(scenario.device().base() + "/nocard.script", gridShot);
    std::string output;
    EXPECT_EQ(runCommand("cd '" + scenario.device().base() + "' && " + command +
                             " --headless --script nocard.script",
                         &output),
              0)
        << output;
    EXPECT_EQ(output, "");
    const std::string state = scenario.readJson("grid.json");
    EXPECT_EQ(jsonValue(state, "gridFolder"), "\\");
    EXPECT_EQ(jsonValue(state, "pictureCount"), "0");
    EXPECT_EQ(jsonValue(state, "uiState"), "1");
    std::string found;
    runCommand("find '" + scenario.device().root() + "' -name '*.zaz'", &found);
    EXPECT_EQ(found, "");

    ASSERT_EQ(rename(away.c_str(), card.c_str()), 0);
    EXPECT_EQ(readHostFile(cached), cachedBytes);
}

// The card goes while its folder is shown: a picture tapped afterwards opens as nothing, the
// grid comes back, the menus still work and the run ends normally.
TEST(RobustnessStorage, StorageCardPulledWhileItsFolderIsShown) {
    Scenario scenario(true);
    const std::string card = scenario.device().card();
    for (int i = 0; i < 3; ++i)
        writeSolidBmp(card + "/DCIM/c" + std::to_string(i) + ".bmp", 320, 240, 0x203040 * (i + 1));
    const std::string ready = scenario.device().base() + "/ready.json";
    scenario.start("wait 300\nidle\nstate ready.json\nsleep 2500\n"
                   "tap 30 80 60\nwait 500\nstate viewer.json\n"
                   "tap 120 150 150\nwait 300\ntap 45 292 60\nwait 1000\nidle\nstate back.json\n"
                   "tap 120 292 60\nwait 500\nstate menu.json\nquit\n",
                   "'" + card + "/DCIM'");
    for (int i = 0; i < 300 && !exists(ready); ++i) usleep(10000);
    ASSERT_TRUE(exists(ready));
    usleep(100000); // the state file is written whole before the sleep starts
    const std::string away = scenario.device().base() + "/card-away";
    ASSERT_EQ(rename(card.c_str(), away.c_str()), 0);
    ScenarioRun run = scenario.finish();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");

    const std::string viewer = scenario.readJson("viewer.json");
    EXPECT_EQ(jsonValue(viewer, "uiState"), "2");
    EXPECT_EQ(jsonValue(viewer, "shownPath"), "\\Storage Card\\DCIM\\c0.bmp");
    EXPECT_EQ(shownSlot(viewer), "0,0") << viewer;
    EXPECT_EQ(jsonValue(scenario.readJson("back.json"), "uiState"), "1");
    EXPECT_EQ(jsonValue(scenario.readJson("menu.json"), "menuOpen"), "1");
}

// A picture in a folder that may not be changed: its deletion fails with the system's
// access-denied text, and the picture and the list stay. (Root may change any folder, so
// this is shown by an ordinary user only.)
TEST(RobustnessStorage, DeletingFromAReadOnlyFolderFailsWithAccessDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
    Scenario scenario;
    const std::string folder = scenario.device().pictures() + "/locked";
    writeOldPictures(folder, 2);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ScenarioRun run = scenario.run("wait 300\nidle\ntap 30 80 60\nwait 300\n"
                                   "tap 120 150 150\nwait 300\n" // the bars come back
                                   "tap 120 292 60\nwait 500\n"  // menu
                                   "tap 120 176 60\nwait 500\n"  // "Delete"
                                   "tap 65 292 60\nwait 1000\n"  // OK
                                   "state after.json\n",
                                   "pictures/locked");
    chmod(folder.c_str(), 0755);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Deletion Failed - Access is denied."), std::string::npos)
        << run.output;
    EXPECT_TRUE(exists(folder + "/p0.bmp"));
    EXPECT_EQ(jsonValue(scenario.readJson("after.json"), "pictureCount"), "2");
}

// The pictures are only ever read: browsing, viewing, turning, zooming, both wallpapers, the
// sorts and a refresh leave every picture file as it was, to the byte and the write time.
// (Only a deletion the user confirms removes one; crops and exports are new files in the
// program folder and \\Windows.)
TEST(RobustnessStorage, PicturesAreOnlyEverRead) {
    Scenario scenario;
    const std::string pictures = scenario.device().pictures();
    ASSERT_EQ(runCommand(std::string(ZAZ_BINARY_DIR) + "/zaz-samples '" + pictures + "'"), 0);
    const auto before = snapshot(pictures);
    ASSERT_GE(before.size(), 5u);
    const std::string menu = "tap 120 292 60\nwait 500\n";
    const std::string showBars = "tap 120 150 150\nwait 300\n";
    std::string script = "wait 300\nidle\n" + menu + "tap 120 229 60\nwait 1000\nidle\n" // sort
                         + menu + "tap 120 263 60\nwait 1000\nidle\n"                    // refresh
                         + "tap 30 80 60\nwait 300\ndown 220 60\n"; // the viewer
    for (int i = 1; i <= 10; ++i)
        script += "wait 20\nmove 220 " + std::to_string(60 + 14 * i) + "\n";
    script += "up 220 200\nwait 500\n"             // a quarter turn
              "key UP\nkey UP\nkey UP\nwait 500\n" // zoom
              + showBars + menu + "tap 120 127 60\nwait 500\ntap 120 292 60\nwait 500\n" // Zave
              + menu + "tap 120 161 60\nwait 1000\nstate end.json\n";                    // Today
    for (const char* folder : {"", "Landscapes", "Patterns"}) {
        SCOPED_TRACE(folder);
        ScenarioRun run = scenario.run(script, *folder ? std::string("pictures/") + folder : "");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string state = scenario.readJson("end.json");
        EXPECT_NE(jsonValue(state, "pictureCount"), "0");
        EXPECT_EQ(jsonValue(state, "sortByTime"), "1");
        EXPECT_NE(jsonValue(state, "pictureAngle"), "0");
    }
    // The actions were carried out, into files of their own.
    EXPECT_EQ(access((scenario.device().program() + "/zyvl.bmp").c_str(), F_OK), 0);
    std::string wall;
    EXPECT_EQ(runCommand(scenario.tool("zaz-reg") + " get 'HKCU\\Software\\Microsoft\\Today' Wall",
                         &wall),
              0)
        << wall;
    EXPECT_TRUE(snapshot(pictures) == before);
}
