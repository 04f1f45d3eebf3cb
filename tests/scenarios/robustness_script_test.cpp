// Scripts that cannot be run as written: a bad line stops the run before anything happens,
// with the line's number and exit code 2; a command that fails while the run goes on says
// which line failed and the run ends with exit code 2 as well.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "scenario.h"

namespace {

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

TEST(RobustnessScript, BadLinesStopTheRunBeforeItStarts) {
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"state before.json\njump 1 2\n", "zaz: line 2: unknown command \"jump\"\n"},
        {"state before.json\n\n# fine\ntap 10\n", "zaz: line 4: tap takes 2 or 3 numbers\n"},
        {"state before.json\nwait 09x\n", "zaz: line 2: not a number: \"09x\"\n"},
        {"state before.json\nshot grid.bmp\n", "zaz: line 2: the file name must end in .png\n"},
        {"state before.json\nkey \x01\x02\n", "zaz: line 2: unknown key \"\x01\x02\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Scenario scenario;
        ScenarioRun run = scenario.run(c.script);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, c.message);
        // Nothing ran: not even the lines before the bad one, nor the program's start.
        EXPECT_FALSE(exists(scenario.device().base() + "/before.json"));
        EXPECT_FALSE(exists(scenario.device().program() + "/zaz.log"));
    }
    Scenario scenario;
    std::string output;
    EXPECT_EQ(runCommand(scenario.zazCommand() + " --headless --script '" +
                             scenario.device().base() + "/missing.script'",
                         &output),
              2);
    EXPECT_EQ(output,
              "zaz: cannot read the script " + scenario.device().base() + "/missing.script\n");
}

// A shot that cannot be written is the failure of its line: the run stops there and the
// program ends as closing the window would; what came before was done.
TEST(RobustnessScript, AFailingCommandNamesItsLineAndEndsTheRun) {
    Scenario scenario;
    writeHostFile(scenario.device().base() + "/plain", "x");
    ScenarioRun run = scenario.run("wait 300\nstate before.json\nshot plain/grid.png\n"
                                   "state after.json\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("zaz: script line 3: cannot write plain/grid.png"), std::string::npos)
        << run.output;
    EXPECT_TRUE(exists(scenario.device().base() + "/before.json"));
    EXPECT_FALSE(exists(scenario.device().base() + "/after.json"));
}
