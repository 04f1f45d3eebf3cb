// Starting other programs (CreateProcessW). The only program the phone starts is its mail
// client, "\windows\tmail.exe", which stands for the host's mail client: `xdg-email`, or the
// program named by ZAZ_MAIL_COMMAND. It is started directly with an argument vector, never
// through a shell, so no character of a path can change the command.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// applicationName must be "\windows\tmail.exe" (any case) and commandLine "-attach" followed
// by one file path, quoted when it holds spaces. The host program gets "--attach" and the host
// path of that file. False (ERROR_FILE_NOT_FOUND or ERROR_INVALID_PARAMETER) for any other
// program or command line, or when the host program cannot be started. Nothing is waited for.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, void* startupInfo,
                    PROCESS_INFORMATION* processInformation);

// The words of a command line as the phone splits them: blanks separate, double quotes group
// (and are removed). False for an unterminated quote.
bool splitCommandLine(std::u16string_view commandLine, std::vector<std::u16string>& words);
// The host argument vector for the mail client's command line; false when it is not
// "-attach PATH" with a device path that has a host path.
bool mailClientArguments(std::u16string_view commandLine, std::vector<std::string>& arguments);
