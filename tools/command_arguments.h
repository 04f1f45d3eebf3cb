// What the small programs beside zaz share on their command lines: failure messages and
// numbers written in decimal or 0x hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Prints "TOOL: message" on standard error and answers code.
inline int failWith(const char* tool, int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return code;
}

// Decimal or 0x hex, no sign, up to limit; never wraps.
inline bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
    int base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    if (start >= text.size()) return false;
    uint64_t result = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return false;
        uint64_t d = static_cast<uint64_t>(digit);
        if (d > limit || result > (limit - d) / static_cast<uint64_t>(base)) return false;
        result = result * static_cast<uint64_t>(base) + d;
    }
    *value = result;
    return true;
}
