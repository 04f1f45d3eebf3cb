/*
 * Appends time-stamped lines to a file that stays open while the program runs. Messages are
 * formatted into a bounded buffer, then joined with the time and the available physical memory and
 * written at once as bytes. The functions share one handle, and lines logged while it is null are
 * dropped. The start routine opens the file and registers the closing routine for process exit.
 */
#include "config/diagnostic_log.h"

#include <cstdarg>
#include <cstdlib>

#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/program_file.h"
#include "platform/system_info.h"
#include "platform/time.h"
#include "platform/wide_string.h"

HANDLE logFile = nullptr;

namespace {
constexpr size_t messageChars = 256; // 255 characters and the terminator
constexpr size_t lineChars = 260;    // 259 characters and the terminator
} // namespace

void openLogFile(const char16_t* name) {
    char16_t path[MAX_PATH];
    size_t nameLength = wideLength(name);
    // A very short name or one with a drive letter is taken as it is; "zaz.log" has seven
    // characters and goes on to the program's folder.
    if (nameLength <= 3 || name[1] == u':') {
        wideCopy(path, MAX_PATH, name);
    } else {
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // Walks back to just behind the last backslash: for "\Prog\zaz.exe" it stops at 6, leaving
        // "\Prog\" to append to.
        size_t slash = n;
        while (slash > 0 && path[slash - 1] != u'\\') --slash;
        if (slash == 0) {
            wideCopy(path, MAX_PATH, name);
        } else {
            path[slash] = 0;
            // A name too long for the folder leaves the log unopened.
            if (!wideAppend(path, MAX_PATH, std::u16string_view(name, nameLength))) {
                logFile = INVALID_HANDLE_VALUE;
                return;
            }
        }
    }
    // CREATE_ALWAYS replaces the log of an earlier run.
    logFile =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeLogLine(const char16_t* text) {
    if (logFile == nullptr) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    char16_t line[lineChars];
    // The line is cut at 259 characters; a cut line keeps its CR LF so the next line starts
    // on a line of its own.
    int n = formatWide(line, lineChars, u"%02d:%02d:%02d \t%u \t%s\r\n", now.wHour, now.wMinute,
                       now.wSecond, memory.dwAvailPhys, text == nullptr ? u"" : text);
    size_t length = n < 0 ? lineChars - 1 : static_cast<size_t>(n);
    // A cut line has length 259, so CR and LF overwrite the characters at 257 and 258.
    if (n < 0) {
        line[length - 2] = u'\r';
        line[length - 1] = u'\n';
    }
    // Little-endian bytes, whatever the host's order.
    unsigned char bytes[lineChars * 2];
    for (size_t i = 0; i < length; ++i) {
        // Low byte first: 0x03A9 is written as A9 03.
        bytes[2 * i] = static_cast<unsigned char>(line[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(line[i] >> 8);
    }
    DWORD written = 0;
    WriteFile(logFile, bytes, static_cast<DWORD>(length * 2), &written, nullptr);
}

void logMessage(const char16_t* format, ...) {
    char16_t message[messageChars];
    va_list args;
    va_start(args, format);
    formatWideV(message, messageChars, format, args);
    va_end(args);
    writeLogLine(message);
}

void closeLogFile() {
    if (logFile == nullptr) return;
    // Has to be written while the handle is still open; clearing logFile afterwards turns a second
    // call into a no-op.
    writeLogLine(u"quit");
    FlushFileBuffers(logFile);
    CloseHandle(logFile);
    logFile = nullptr;
}

void startDiagnosticLog() {
    static bool started = false;
    if (started) return;
    // Set whether or not the file opens, so a failed opening is not retried and closeLogFile is
    // registered once.
    started = true;
    openLogFile(u"zaz.log");
    std::atexit(closeLogFile);
}
