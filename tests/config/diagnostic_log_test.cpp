#include "config/diagnostic_log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handle_table.h"
#include "platform/wide_string.h"
#include "test_device.h"

namespace {

std::vector<std::u16string> logLines(const std::string& hostPath) {
    std::string bytes = readHostFile(hostPath);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2) {
        lines.push_back(text.substr(start, at + 2 - start));
    }
    EXPECT_EQ(start, text.size()) << "the log ends inside a line";
    return lines;
}

// The message part of a line, after checking the fixed fields in front of it:
// "HH:MM:SS \t<digits> \t<message>\r\n".
std::string messageOf(const std::u16string& line) {
    std::string text = utf16ToUtf8(line);
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    bool ok = text.size() >= 14 && digit(0) && digit(1) && text[2] == ':' && digit(3) && digit(4) &&
              text[5] == ':' && digit(6) && digit(7) && text.compare(8, 2, " \t") == 0 &&
              text.compare(text.size() - 2, 2, "\r\n") == 0;
    ok = ok && std::stoi(text.substr(0, 2)) < 24 && std::stoi(text.substr(3, 2)) < 60 &&
         std::stoi(text.substr(6, 2)) < 60;
    size_t at = 10;
    while (digit(at)) ++at;
    ok = ok && at > 10 && text.compare(at, 2, " \t") == 0;
    if (!ok) {
        ADD_FAILURE() << "badly formed line: " << text;
        return std::string();
    }
    return text.substr(at + 2, text.size() - at - 4);
}

} // namespace

TEST(DiagnosticLog, LinesHaveTheFixedFormatAndCuts) {
    TestDevice device;
    openLogFile(u"zaz.log");
    ASSERT_NE(logFile, INVALID_HANDLE_VALUE);
    std::u16string longText(300, u'x');
    logMessage(u" zaz v0.40");
    logMessage(u"WM%d.%d sysWidth=%d sysHeight=%d A=%d D=%d", 5, 2, 240, 320, 0, 2);
    logMessage(u"%s", longText.c_str());
    writeLogLine(u"100% sure %s %d");
    logMessage(u"%s", u"path\\with %d inside");
    closeLogFile();
    EXPECT_EQ(logFile, nullptr);

    std::vector<std::u16string> lines = logLines(device.program() + "/zaz.log");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(messageOf(lines[0]), " zaz v0.40");
    EXPECT_EQ(messageOf(lines[1]), "WM5.2 sysWidth=240 sysHeight=320 A=0 D=2");
    // The message is cut to 255 characters and the whole line to 259, CR LF included.
    std::string cut = messageOf(lines[2]);
    EXPECT_EQ(lines[2].size(), 259u);
    EXPECT_EQ(cut, std::string(cut.size(), 'x'));
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(messageOf(lines[3]), "100% sure %s %d");
    EXPECT_EQ(messageOf(lines[4]), "path\\with %d inside");
    EXPECT_EQ(messageOf(lines[5]), "quit");
    // No byte-order mark: the file starts with the first digit of the time.
    std::string bytes = readHostFile(device.program() + "/zaz.log");
    EXPECT_TRUE(bytes[0] >= '0' && bytes[0] <= '2' && bytes[1] == 0);
}

TEST(DiagnosticLog, FormattedMessageIsCutAt255) {
    TestDevice device;
    openLogFile(u"x.l"); // three characters: taken as the path itself, which is not absolute
    EXPECT_EQ(logFile, INVALID_HANDLE_VALUE);
    logMessage(u"dropped");
    closeLogFile();
    logFile = nullptr;

    openLogFile(u"zaz.log");
    std::u16string text(250, u'y');
    logMessage(u"%s%s", text.c_str(), u"0123456789");
    closeLogFile();
    std::vector<std::u16string> lines = logLines(device.program() + "/zaz.log");
    ASSERT_EQ(lines.size(), 2u);
    std::string message = messageOf(lines[0]);
    // The prefix and the line limit leave the cut message whole only on a small machine;
    // either way it never holds more than 255 characters and starts with the text.
    EXPECT_LE(message.size(), 255u);
    EXPECT_EQ(message.substr(0, 10), "yyyyyyyyyy");
}

TEST(DiagnosticLog, SecondOpenDoesNotDisturbTheFirst) {
    TestDevice device;
    openLogFile(u"zaz.log");
    HANDLE first = logFile;
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    logMessage(u"first instance");

    // What a second instance does: its open fails, its writes go nowhere.
    openLogFile(u"zaz.log");
    EXPECT_EQ(logFile, INVALID_HANDLE_VALUE);
    logMessage(u"second instance");
    logFile = first;
    logMessage(u"first again");
    closeLogFile();

    std::vector<std::u16string> lines = logLines(device.program() + "/zaz.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(messageOf(lines[0]), "first instance");
    EXPECT_EQ(messageOf(lines[1]), "first again");
    EXPECT_EQ(messageOf(lines[2]), "quit");
}
