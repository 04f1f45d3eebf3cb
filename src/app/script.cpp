/*
 * Reads an automation script into a checked list of commands. loadScript collects the bytes under
 * a size limit and hands them to parseScript, which splits each line into words, finds the command
 * in syntaxTable, converts its arguments and passes the result to checkRanges. The first bad line
 * ends the parse with its number in the message. The runner indexes arguments and divides by them
 * without testing again, so a new command needs its counts and limits enforced here.
 */
#include "app/script.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr size_t maxScriptBytes = 16u << 20;

// The number counts apply only to commands that take plain numbers; text and key commands are
// handled before the counts are looked at.
struct Syntax {
    const char* name;
    ScriptOp op;
    int minNumbers; // numeric arguments
    int maxNumbers;
    bool text; // one word of text instead of numbers
};

// Names are matched exactly, in lower case. The order of the rows does not matter as long as the
// names differ.
const Syntax syntaxTable[] = {
    {"down", ScriptOp::Down, 2, 2, false},       {"move", ScriptOp::Move, 2, 2, false},
    {"up", ScriptOp::Up, 2, 2, false},           {"tap", ScriptOp::Tap, 2, 3, false},
    {"drag", ScriptOp::Drag, 5, 6, false},       {"key", ScriptOp::Key, 1, 1, false},
    {"keydown", ScriptOp::KeyDown, 1, 1, false}, {"keyup", ScriptOp::KeyUp, 1, 1, false},
    {"wait", ScriptOp::Wait, 1, 1, false},       {"sleep", ScriptOp::Sleep, 1, 1, false},
    {"idle", ScriptOp::Idle, 0, 0, false},       {"post", ScriptOp::Post, 3, 3, false},
    {"rotate", ScriptOp::Rotate, 1, 1, false},   {"sensor", ScriptOp::Sensor, 1, 1, false},
    {"wheel", ScriptOp::Wheel, 0, 0, true},      {"choose", ScriptOp::Choose, 0, 0, true},
    {"shot", ScriptOp::Shot, 0, 0, true},        {"state", ScriptOp::State, 0, 0, true},
    {"quit", ScriptOp::Quit, 0, 0, false},
};

// A decimal or 0x-hexadecimal integer, optionally signed, that fits in 32 bits signed or
// unsigned. A leading zero is not octal: "010" is ten, "-010" minus ten, "09" nine.
bool parseNumber(const std::string& word, int64_t* value) {
    size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
    int base = 10;
    // At least one digit must follow the prefix. A bare "0x" stays decimal and is then refused at
    // the x.
    if (word.size() - i > 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Refuses an empty word and a sign with nothing after it.
    if (i >= word.size()) return false;
    uint64_t magnitude = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Testing after each digit keeps the magnitude below 2^32 before the next multiplication,
        // so a long row of digits cannot overflow the 64-bit value.
        if (magnitude > 4294967295ull) return false;
    }
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // The lower limit is that of a signed 32-bit value: -2147483648 passes and -2147483649 does
    // not, while 4294967295 passes as a positive number.
    if (v < -2147483648LL) return false;
    *value = v;
    return true;
}

bool isKeyOp(ScriptOp op) {
    return op == ScriptOp::Key || op == ScriptOp::KeyDown || op == ScriptOp::KeyUp;
}

// Expects the argument count to have been checked already, since it indexes args directly. *what
// is written only on failure.
bool checkRanges(const ScriptCommand& c, std::string* what) {
    // These limits fit a signed 16-bit value, which matters because the runner packs each
    // coordinate into half of an LPARAM.
    auto coordinate = [](int64_t v) { return v >= -10000 && v <= 10000; };
    switch (c.op) {
    case ScriptOp::Down:
    case ScriptOp::Move:
    case ScriptOp::Up:
    case ScriptOp::Tap:
        if (!coordinate(c.args[0]) || !coordinate(c.args[1])) {
            *what = "coordinates out of range";
            return false;
        }
        // The third number, the hold time, is optional, so the size is tested before it is read.
        // The limit is ten minutes in milliseconds.
        if (c.op == ScriptOp::Tap && c.args.size() == 3 && (c.args[2] < 0 || c.args[2] > 600000)) {
            *what = "tap time out of range";
            return false;
        }
        return true;
    case ScriptOp::Drag:
        for (int i = 0; i < 4; ++i) {
            if (!coordinate(c.args[i])) {
                *what = "coordinates out of range";
                return false;
            }
        }
        if (c.args[4] < 0 || c.args[4] > 600000) {
            *what = "drag time out of range";
            return false;
        }
        // Zero steps must be refused because the runner divides by the step count.
        if (c.args.size() == 6 && (c.args[5] < 1 || c.args[5] > 10000)) {
            *what = "drag steps must be 1 to 10000";
            return false;
        }
        return true;
    case ScriptOp::Wait:
    case ScriptOp::Sleep:
        // One day in milliseconds, which fits the DWORD the clock is advanced by.
        if (c.args[0] < 0 || c.args[0] > 86400000) {
            *what = "time out of range";
            return false;
        }
        return true;
    case ScriptOp::Rotate:
        if (c.args[0] != 0 && c.args[0] != 90 && c.args[0] != 180 && c.args[0] != 270) {
            *what = "rotate takes 0, 90, 180 or 270";
            return false;
        }
        return true;
    case ScriptOp::Wheel:
        if (c.text != "cw" && c.text != "ccw") {
            *what = "wheel takes cw or ccw";
            return false;
        }
        return true;
    case ScriptOp::Shot:
    case ScriptOp::State: {
        const char* suffix = c.op == ScriptOp::Shot ? ".png" : ".json";
        size_t n = std::string(suffix).size();
        // The length test demands something before the suffix: "a.png" passes, ".png" alone does
        // not. The comparison is case-sensitive.
        if (c.text.size() <= n || c.text.compare(c.text.size() - n, n, suffix) != 0) {
            *what = std::string("the file name must end in ") + suffix;
            return false;
        }
        return true;
    }
    // Key codes were limited by scriptKeyCode; post and sensor values have only the 32-bit limits
    // of parseNumber.
    default:
        return true;
    }
}

} // namespace

bool scriptKeyCode(const std::string& name, int* code) {
    static const struct {
        const char* name;
        int code;
    } keys[] = {{"LEFT", 0x25},   {"UP", 0x26}, {"RIGHT", 0x27}, {"DOWN", 0x28},
                {"RETURN", 0x0D}, {"F3", 0x72}, {"F4", 0x73}};
    for (const auto& k : keys) {
        if (name == k.name) {
            *code = k.code;
            return true;
        }
    }
    int64_t v;
    // Requiring a leading digit refuses signed forms such as "+37". Hexadecimal gets through:
    // "0x25" gives 37, the same code as LEFT. On failure *code is left untouched.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9' && parseNumber(name, &v) && v >= 1 &&
        v <= 254) {
        *code = static_cast<int>(v);
        return true;
    }
    return false;
}

bool parseScript(const std::string& text, std::vector<ScriptCommand>* commands,
                 std::string* error) {
    // After a failure the list holds the commands before the bad line, so it must be used only
    // when the result is true.
    commands->clear();
    std::istringstream in(text);
    std::string rawLine;
    int lineNumber = 0;
    while (std::getline(in, rawLine)) {
        ++lineNumber;
        // Without a "#", find gives npos and substr keeps the whole line. A "#" inside a word also
        // starts a comment, so a file name cannot contain one.
        std::string line = rawLine.substr(0, rawLine.find('#'));
        std::istringstream words(line);
        std::vector<std::string> parts;
        // Splitting on white space also drops the carriage return of lines ended by CR LF.
        for (std::string w; words >> w;) parts.push_back(w);
        // Blank and comment lines are skipped after being counted, so reported numbers match the
        // script.
        if (parts.empty()) continue;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        const Syntax* syntax = nullptr;
        for (const Syntax& s : syntaxTable) {
            if (parts[0] == s.name) syntax = &s;
        }
        if (syntax == nullptr) return fail("unknown command \"" + parts[0] + "\"");
        ScriptCommand command{syntax->op, lineNumber, {}, {}};
        int given = static_cast<int>(parts.size()) - 1;
        if (syntax->text) {
            if (given != 1) return fail(parts[0] + " takes one argument");
            command.text = parts[1];
        } else if (isKeyOp(syntax->op)) {
            int code = 0;
            if (given != 1) return fail(parts[0] + " takes one key");
            if (!scriptKeyCode(parts[1], &code)) return fail("unknown key \"" + parts[1] + "\"");
            command.args.push_back(code);
        } else {
            if (given < syntax->minNumbers || given > syntax->maxNumbers) {
                std::string count = syntax->minNumbers == syntax->maxNumbers
                                        ? std::to_string(syntax->minNumbers)
                                        : std::to_string(syntax->minNumbers) + " or " +
                                              std::to_string(syntax->maxNumbers);
                return fail(parts[0] + " takes " + count + " numbers");
            }
            // Starts at 1 because parts[0] is the command's name.
            for (int i = 1; i <= given; ++i) {
                int64_t v;
                if (!parseNumber(parts[i], &v)) return fail("not a number: \"" + parts[i] + "\"");
                command.args.push_back(v);
            }
        }
        std::string what;
        if (!checkRanges(command, &what)) return fail(what);
        commands->push_back(std::move(command));
    }
    return true;
}

bool loadScript(const std::string& path, std::vector<ScriptCommand>* commands, std::string* error) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read the script " + path;
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    bool tooBig = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the block is added, so reading stops at the limit even when standard input
        // never ends. Exactly 16 MB is still accepted.
        if (text.size() + n > maxScriptBytes) {
            tooBig = true;
            break;
        }
        text.append(buffer, n);
    }
    // Standard input is not opened here, so it is not closed here. The file is closed before the
    // size result is looked at, which covers both outcomes.
    if (file != stdin) std::fclose(file);
    if (tooBig) {
        *error = "the script " + path + " is larger than 16 MB";
        return false;
    }
    return parseScript(text, commands, error);
}
