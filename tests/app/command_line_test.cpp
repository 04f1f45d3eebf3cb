// The zaz program run as a user runs it: options, exit codes, the mount table and the help.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "platform/device_profile.h"
#include "test_device.h"

namespace {
// ZAZ_BINARY_DIR comes from the build as a string, so the tests here start the real executable as
// a separate process instead of calling into its code.
std::string zaz() {
    return std::string(ZAZ_BINARY_DIR) + "/zaz";
}
} // namespace

TEST(ZazCommandLine, BadOptionsGiveAMessageAndExitCode2) {
    TestDevice device;
    // A regular file, so that a root asked for below it ("plain/sub") can never be created as a
    // directory.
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
        // Each case must end with exit code 2 and name its own cause; the loop goes on after a
        // failure, so one run shows every bad case.
        EXPECT_EQ(runCommand(zaz() + " " + c.args, &output), 2) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
        // The first line break must also be the last character, which allows exactly one line.
        // Empty output would pass as well, since size() - 1 wraps to npos, but the search for the
        // message has already failed then.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
}

TEST(ZazCommandLine, MountsHelpAndVersion) {
    TestDevice device;
    std::string output;
    // The single quotes keep a path with spaces as one argument once the shell has split the
    // command.
    std::string common = " --root '" + device.root() + "' --pictures '" + device.pictures() + "'";
    ASSERT_EQ(
        runCommand(zaz() + common + " --storage-card '" + device.card() + "' --mounts", &output),
        0);
    // The guest path and its host folder are matched together with the four spaces between them,
    // so a change of column layout in the mount table shows up here.
    EXPECT_NE(output.find("\\My Documents\\My Pictures    " + device.pictures()), std::string::npos)
        << output;
    EXPECT_NE(output.find("\\Storage Card"), std::string::npos);
    EXPECT_NE(output.find("\\Host"), std::string::npos);
    EXPECT_NE(output.find("\\Program Files\\ZAZ"), std::string::npos);
    EXPECT_EQ(runCommand(zaz() + " --help", &output), 0);
    EXPECT_NE(output.find("usage: zaz"), std::string::npos);
    EXPECT_EQ(runCommand(zaz() + " --version", &output), 0);
    // Compared whole, so a new version number has to be entered here too.
    EXPECT_EQ(output, "zaz 0.40\n");
}

namespace {

// The options a help line names: "  -h, --help   text" gives -h and --help, with the value
// word after the last one (empty for none).
struct HelpLine {
    std::vector<std::string> names;
    std::string value;
};

// Keeps the lines that start with two spaces and a dash, and cuts each into option names and an
// optional value word; headings and continuation lines are skipped.
std::vector<HelpLine> helpOptions(const std::string& help) {
    std::vector<HelpLine> lines;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 3, "  -") != 0) continue;
        // The head runs from column 2 to the next double space: in "  -h, --help   text" that
        // space is at 12, so 10 characters, "-h, --help", are taken. With no double space the huge
        // count makes substr stop at the line's end.
        const std::string head = line.substr(2, line.find("  ", 2) - 2);
        HelpLine entry;
        std::istringstream words(head);
        for (std::string word; words >> word;) {
            if (word.back() == ',') word.pop_back();
            if (word[0] == '-')
                entry.names.push_back(word);
            else
                entry.value = word;
        }
        lines.push_back(entry);
    }
    return lines;
}

} // namespace

// Compares the help with the parser in both directions: what the help lists must parse, and what
// the parser's source compares against must be listed.
TEST(ZazCommandLine, HelpListsEveryOptionTheParserTakes) {
    const std::string help = usageText();
    std::set<std::string> listed;
    for (const HelpLine& line : helpOptions(help)) {
        // Each listed option parses, with a value of the kind its help line names.
        const std::map<std::string, std::string> sample = {
            {"", ""}, {"NAME", "vga"}, {"N", "3"}, {"DIR", "/tmp"}, {"FILE", "-"}};
        // Has to stop the test here, because sample.at() below throws for a value word that is not
        // in the table.
        ASSERT_TRUE(sample.count(line.value)) << "value word " << line.value;
        for (const std::string& name : line.names) {
            listed.insert(name);
            std::vector<std::string> words = {"zaz", "--headless", name};
            if (!line.value.empty()) words.push_back(sample.at(line.value));
            // Filled only once words is complete: the pointers lead into its strings, and a later
            // push_back could move them.
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            CommandLine parsed;
            std::string error;
            EXPECT_TRUE(
                parseCommandLine(static_cast<int>(argv.size()), argv.data(), &parsed, &error))
                << name << ": " << error;
        }
    }
    // Every option the parser compares against is listed.
    const std::string source =
        readHostFile(std::string(ZAZ_SOURCE_DIR) + "/src/app/command_line.cpp");
    // A plain text search, so it finds only comparisons spelled exactly this way; renaming arg in
    // the parser hides its options from this test.
    const std::string compared = "strcmp(arg, \"";
    std::set<std::string> parsed;
    for (size_t at = source.find(compared); at != std::string::npos;
         at = source.find(compared, at + 1)) {
        const size_t start = at + compared.size();
        parsed.insert(source.substr(start, source.find('"', start) - start));
    }
    // A lower bound that tells a search that no longer matches the source from a real difference
    // between the two sets.
    EXPECT_GE(parsed.size(), 13u) << "the parser's options were not found";
    EXPECT_EQ(parsed, listed);
    // Every device the parser accepts is named.
    for (const DeviceProfile* p = deviceProfiles(); p->name != nullptr; ++p)
        EXPECT_NE(help.find(p->name), std::string::npos) << p->name;
    // The program prints exactly this text.
    std::string output;
    EXPECT_EQ(runCommand(zaz() + " --help", &output), 0);
    EXPECT_EQ(output, help);
}
