/*
 * Gives the program's fixed device path, cut to the caller's buffer.
 */
#include "platform/program_file.h"

#include "platform/error.h"
#include "platform/wide_string.h"

DWORD GetModuleFileNameW(HANDLE module, LPWSTR buffer, DWORD size) {
    if (module != nullptr || buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static const std::u16string_view path = u"\\Program Files\\ZAZ\\zaz.exe";
    // One place is kept for the terminator: size 5 gives four characters.
    size_t n = path.size() < size ? path.size() : size - 1;
    path.copy(buffer, n);
    buffer[n] = 0;
    if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(n);
}
