/*
 * Starts the host's mail client, the one program accepted here. CreateProcessW checks the program
 * path, mailClientArguments turns the two words found by splitCommandLine into a host argument
 * vector, and posix_spawnp runs it. A detached thread then collects the exit status, so the caller
 * does not wait.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/wide_string.h"

extern char** environ;

namespace {

const char16_t* const mailClientPath = u"\\windows\\tmail.exe";

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

} // namespace

bool splitCommandLine(std::u16string_view commandLine, std::vector<std::u16string>& words) {
    words.clear();
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n) {
        while (i < n && isBlank(commandLine[i])) ++i;
        if (i >= n) break;
        std::u16string word;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(commandLine[i]))) {
            // A quote may open or close inside a word: a" "b is the one word "a b", and "" alone
            // gives an empty word.
            if (commandLine[i] == u'"')
                quoted = !quoted;
            else
                word.push_back(commandLine[i]);
            ++i;
        }
        if (quoted) return false;
        words.push_back(std::move(word));
    }
    return true;
}

bool mailClientArguments(std::u16string_view commandLine, std::vector<std::string>& arguments) {
    std::vector<std::u16string> words;
    if (!splitCommandLine(commandLine, words) || words.size() != 2 || words[0] != u"-attach")
        return false;
    std::string hostPath;
    if (!hostPathFor(words[1], &hostPath)) return false;
    const char* program = std::getenv("ZAZ_MAIL_COMMAND");
    // An empty ZAZ_MAIL_COMMAND counts as not set.
    arguments = {program != nullptr && *program != 0 ? program : "xdg-email", "--attach", hostPath};
    return true;
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL, DWORD, void*,
                    LPCWSTR, void*, PROCESS_INFORMATION* processInformation) {
    if (processInformation != nullptr)
        std::memset(processInformation, 0, sizeof *processInformation);
    if (applicationName == nullptr || !wideEqualsNoCase(applicationName, mailClientPath)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<std::string> arguments;
    if (commandLine == nullptr || !mailClientArguments(commandLine, arguments)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay unchanged until the program has
    // been started.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, and searches PATH for a name
    // without a slash.
    const int failed = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        SetLastError(errorFromErrno(failed));
        return FALSE;
    }
    // Nothing waits for the mail client; a thread of its own reaps it when it ends.
    try {
        // pid is captured by value because the thread outlives this call.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    } catch (...) {
    }
    if (processInformation != nullptr) processInformation->dwProcessId = static_cast<DWORD>(pid);
    return TRUE;
}
