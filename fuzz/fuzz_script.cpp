// libFuzzer target: script text through the parser only (nothing is run). A script is
// either taken whole, every command inside its ranges, or refused with "line N: ..." naming
// a line the script has; and a taken script written back out parses to the same commands.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/script.h"

namespace {

const char* const names[] = {"down",  "move",   "up",    "tap",   "drag", "key",    "keydown",
                             "keyup", "wait",   "sleep", "idle",  "post", "rotate", "sensor",
                             "wheel", "choose", "shot",  "state", "quit"};

bool inRange(int64_t v) {
    return v >= -2147483648LL && v <= 4294967295LL;
}

// The command as a script line again.
std::string lineOf(const ScriptCommand& c) {
    std::string line = names[static_cast<int>(c.op)];
    for (int64_t v : c.args) line += " " + std::to_string(v);
    if (!c.text.empty()) line += " " + c.text;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!parseScript(text, &commands, &error)) {
        size_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (error.rfind("line ", 0) != 0) std::abort();
        const long line = std::strtol(error.c_str() + 5, nullptr, 10);
        if (line < 1 || static_cast<size_t>(line) > lines) std::abort();
        return 0;
    }
    std::string again;
    int previous = 0;
    for (const ScriptCommand& c : commands) {
        if (c.line <= previous) std::abort();
        previous = c.line;
        for (int64_t v : c.args)
            if (!inRange(v)) std::abort();
        again += lineOf(c) + "\n";
    }
    std::vector<ScriptCommand> reparsed;
    if (!parseScript(again, &reparsed, &error) || reparsed.size() != commands.size()) std::abort();
    for (size_t i = 0; i < commands.size(); ++i) {
        if (reparsed[i].op != commands[i].op || reparsed[i].args != commands[i].args ||
            reparsed[i].text != commands[i].text)
            std::abort();
    }
    return 0;
}
