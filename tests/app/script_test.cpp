/*
 * Checks how parseScript turns script text into a list of commands, without running any of them.
 * On success the list holds one entry per command in script order, each with its operation, source
 * line and either numbers or a text argument. On failure it returns false and the error names the
 * line at fault. The tests cover the accepted forms, the exact error messages and the rules for
 * numbers.
 */
#include "app/script.h"

#include <gtest/gtest.h>

TEST(Script, ParsesEveryCommand) {
    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(parseScript("# a comment\n"
                            "down 10 20\nmove 11 21 # trailing comment\nup 12 22\n"
                            "tap 5 6\ntap 5 6 120\ndrag 0 0 100 200 450\ndrag 0 0 1 1 90 3\n"
                            "key UP\nkey 13\nkeydown F3\nkeyup F4\n\n   \n"
                            "wait 45000\nsleep 100\nidle\npost 32771 0x50 1\n"
                            "rotate 90\nsensor -3\nwheel cw\nchoose Alice\nchoose cancel\n"
                            "shot out/a.png\nstate s.json\nquit\n",
                            &commands, &error))
        << error;
    ASSERT_EQ(commands.size(), 23u);
    EXPECT_EQ(commands[0].op, ScriptOp::Down);
    EXPECT_EQ(commands[0].line, 2);
    EXPECT_EQ(commands[0].args, (std::vector<int64_t>{10, 20}));
    EXPECT_EQ(commands[4].args.size(), 3u);
    // Key names become Windows virtual-key codes, UP 0x26 and F4 0x73, while a number such as 13
    // is taken as the code itself.
    EXPECT_EQ(commands[7].args[0], 0x26);
    EXPECT_EQ(commands[8].args[0], 13);
    EXPECT_EQ(commands[10].args[0], 0x73);
    EXPECT_EQ(commands[11].line, 15);
    EXPECT_EQ(commands[14].args, (std::vector<int64_t>{32771, 0x50, 1}));
    EXPECT_EQ(commands[16].args[0], -3);
    EXPECT_EQ(commands[17].text, "cw");
    EXPECT_EQ(commands[20].text, "out/a.png");
    EXPECT_EQ(commands[22].op, ScriptOp::Quit);
}

// The messages are compared whole, since they are all a script's writer has to find the mistake. A
// number is read before its range is checked, so "wait -5" is out of range while 99999999999, too
// big for 32 bits, is not a number at all.
TEST(Script, BadLinesNameTheirLineNumber) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"jump 1 2", "line 1: unknown command \"jump\""},
        {"idle\ntap 1", "line 2: tap takes 2 or 3 numbers"},
        {"tap 1 2 3 4", "line 1: tap takes 2 or 3 numbers"},
        {"\n\ndown x 2", "line 3: not a number: \"x\""},
        {"key HOME", "line 1: unknown key \"HOME\""},
        {"key 300", "line 1: unknown key \"300\""},
        {"wait -5", "line 1: time out of range"},
        {"wait 99999999999", "line 1: not a number: \"99999999999\""},
        {"rotate 45", "line 1: rotate takes 0, 90, 180 or 270"},
        {"wheel left", "line 1: wheel takes cw or ccw"},
        {"shot a.jpg", "line 1: the file name must end in .png"},
        {"state", "line 1: state takes one argument"},
        {"drag 0 0 1 1 100 0", "line 1: drag steps must be 1 to 10000"},
        {"down 99999 0", "line 1: coordinates out of range"},
        {"quit now", "line 1: quit takes 0 numbers"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(parseScript(c.script, &commands, &error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

// Numbers are decimal, or hexadecimal after 0x, with an optional sign; a leading zero does
// not make them octal, and what does not fit in 32 bits, or holds anything but digits, is
// refused.
TEST(Script, NumbersAreDecimalOrHexadecimalAndFitIn32Bits) {
    struct Case {
        // A std::string because the last row has a zero character inside, "5", NUL, "9"; a C
        // string would end after the 5 and pass as a valid number.
        std::string word;
        bool taken;
        // 64 bits wide, as the accepted values run from -2147483648 to 4294967295, more than
        // either 32-bit type can hold.
        int64_t value;
    } cases[] = {
        {"010", true, 10},
        {"09", true, 9},
        {"-010", true, -10},
        {"+7", true, 7},
        {"0x1F", true, 31},
        {"-0x10", true, -16},
        {"0XFFFFFFFF", true, 4294967295},
        {"-2147483648", true, -2147483648LL},
        {"037777777777", false, 0}, // ten digits beyond 32 bits, whatever base they were read in
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"1e3", false, 0},
        {"0x1G", false, 0},
        {std::string("5\0", 2) + "9", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<ScriptCommand> commands;
        std::string error;
        const bool taken = parseScript("post " + c.word + " 0 0", &commands, &error);
        EXPECT_EQ(taken, c.taken) << c.word << ": " << error;
        // A refused script may leave no command to look at, so the value is compared only when the
        // word was both taken and meant to be.
        if (taken && c.taken) {
            EXPECT_EQ(commands[0].args[0], c.value) << c.word;
        }
    }
    std::vector<ScriptCommand> commands;
    std::string error;
    // The same number rules apply to other commands: 0x0D is key 13, and 08, which is not valid
    // octal, is 8.
    ASSERT_TRUE(parseScript("key 0x0D\nwait 08\n", &commands, &error)) << error;
    EXPECT_EQ(commands[0].args[0], 13);
    EXPECT_EQ(commands[1].args[0], 8);
}
