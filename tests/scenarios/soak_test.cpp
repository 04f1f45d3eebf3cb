// The soak: twenty thousand random steps of input over a folder of mixed and broken pictures,
// in one run of the program, with the invariants checked at every state report.
//
// ZAZ_SOAK_KEEP=DIR keeps the pictures as they were made, the script, the state reports and
// the run's output in DIR, to replay the run by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scenario.h"
#include "soak_invariants.h"
#include "soak_pictures.h"
#include "soak_script.h"

namespace {

constexpr uint64_t soakSeed = 0x5EED2024;
// Under the thread sanitizer the program runs some fifteen times slower: a fifth of the steps
// keeps the test inside the test timeout there (the full count runs in release and asan).
#if defined(__SANITIZE_THREAD__)
constexpr int soakSteps = 4000;
#else
constexpr int soakSteps = 20000;
#endif

const char* keepFolder() {
    const char* keep = std::getenv("ZAZ_SOAK_KEEP");
    return keep != nullptr && *keep != 0 ? keep : nullptr;
}

void keepPictures(const std::string& pictures) {
    if (keepFolder() == nullptr) return;
    runCommand("rm -rf '" + std::string(keepFolder()) + "/pictures' && mkdir -p '" + keepFolder() +
               "' && cp -a '" + pictures + "' '" + keepFolder() + "/pictures'");
}

void keepRun(Scenario& scenario, const std::string& output) {
    const char* keep = keepFolder();
    if (keep == nullptr) return;
    writeHostFile(std::string(keep) + "/output.txt", output);
    runCommand("cp '" + scenario.device().base() + "'/*.json '" + scenario.device().base() +
               "'/script*.txt '" + keep + "/'");
}

} // namespace

TEST(Soak, RandomStepsKeepEveryInvariant) {
    Scenario scenario(false, "htc-touch");
    // The phone turns and its sensor and wheel work only with debugging on; without it a
    // turn ends the program.
    const std::string settings = scenario.tool("zaz-reg") + " set 'HKCU\\Software\\Dizez\\ZAZ' ";
    ASSERT_EQ(runCommand(settings + "DebugOn dword1 1"), 0);
    // The picture a second start hands over (the script plays its message now and then).
    ASSERT_EQ(
        runCommand(settings + "OpenFilename sz '" + soakPicturesDevicePath + "\\other\\a.bmp'"), 0);
    const std::string pictures = scenario.device().pictures();
    const std::string start = writeSoakTree(pictures, ZAZ_BINARY_DIR);
    const SoakTree before = readSoakTree(pictures);
    keepPictures(pictures);

    const SoakScript script = makeSoakScript(soakSeed, soakSteps);
    setenv("ZAZ_MAIL_COMMAND", "/bin/true", 1);
    const auto began = std::chrono::steady_clock::now();
    ScenarioRun run = scenario.run(script.text, "'" + start + "'");
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    unsetenv("ZAZ_MAIL_COMMAND");
    std::printf("soak: %d steps in %.1f s\n", soakSteps, seconds);
    keepRun(scenario, run.output);

    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 4000);
    for (const char* report :
         {"ERROR: AddressSanitizer", "LeakSanitizer", "runtime error:", "ThreadSanitizer"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << run.output.substr(0, 8000);

    const SoakTree after = readSoakTree(pictures);
    const SoakCheck check{&before, &after};
    int broken = 0;
    for (const SoakStateMark& mark : script.states) {
        for (const std::string& problem :
             checkSoakState(scenario.readJson(mark.file), mark.settled, check)) {
            if (++broken <= 40) ADD_FAILURE() << mark.file << ": " << problem;
        }
    }
    EXPECT_EQ(broken, 0) << "broken rules in all";

    // The run ends in its last state: the count is that of the folder as it is now.
    const std::string last = scenario.readJson(script.states.back().file);
    auto folder = after.find(jsonValue(last, "gridFolder"));
    ASSERT_NE(folder, after.end());
    EXPECT_EQ(jsonValue(last, "pictureCount"), std::to_string(folder->second.pictures.size()));
}
