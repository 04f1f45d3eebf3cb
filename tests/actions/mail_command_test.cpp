// The mail client's command line becomes an argument vector, never a shell command.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/device_fs.h"
#include "platform/process.h"
#include "test_device.h"

// Quotes keep spaces within a word and are dropped from it, and spaces around words produce no
// empty words. An unclosed quote fails, while an empty line succeeds with no words.
TEST(MailCommand, CommandLineWordsFollowTheQuotes) {
    struct Case {
        const char16_t* line;
        bool ok;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"-attach \"\\Program Files\\ZAZ\\zyvs.jpg\"",
         true,
         {u"-attach", u"\\Program Files\\ZAZ\\zyvs.jpg"}},
        {u"  -attach   \\a.jpg  ", true, {u"-attach", u"\\a.jpg"}},
        {u"-attach \"\\a b", false, {}},
        {u"", true, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> words;
        EXPECT_EQ(splitCommandLine(c.line, words), c.ok);
        // After a failure the content of words is left unchecked.
        if (c.ok) {
            EXPECT_EQ(words, c.words);
        }
    }
}

TEST(MailCommand, PathsWithShellCharactersStayOneArgument) {
    TestDevice device;
    // The variable supplies the program name that must come back as argument 0.
    setenv("ZAZ_MAIL_COMMAND", "recorder", 1);
    std::vector<std::string> arguments;
    ASSERT_TRUE(mailClientArguments(u"-attach \"\\Temp\\a; rm -rf $HOME `x` 'q'.jpg\"", arguments));
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0], "recorder");
    EXPECT_EQ(arguments[1], "--attach");
    // The device path becomes a path below the device's root with forward slashes, while the
    // semicolon, dollar sign, backquotes and quotes come through unchanged.
    EXPECT_EQ(arguments[2], device.root() + "/Temp/a; rm -rf $HOME `x` 'q'.jpg");
    // Anything but the attach switch and one path is refused.
    for (const char16_t* line :
         {u"-attach", u"-attach \\a.jpg \\b.jpg", u"-send \\a.jpg", u"-attach relative.jpg"})
        EXPECT_FALSE(mailClientArguments(line, arguments));
    unsetenv("ZAZ_MAIL_COMMAND");
    PROCESS_INFORMATION process{};
    // An array rather than a literal, because CreateProcessW takes a writable command line.
    char16_t line[] = u"-attach \\a.jpg";
    EXPECT_FALSE(CreateProcessW(u"\\windows\\other.exe", line, nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &process));
}
