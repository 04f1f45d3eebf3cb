// Automation scripts: one command a line, "#" starts a comment. A script is read whole and
// checked before anything runs, so a bad line stops the run before it starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ScriptOp {
    Down,
    Move,
    Up,
    Tap,
    Drag,
    Key,
    KeyDown,
    KeyUp,
    Wait,
    Sleep,
    Idle,
    Post,
    Rotate,
    Sensor,
    Wheel,
    Choose,
    Shot,
    State,
    Quit,
};

struct ScriptCommand {
    ScriptOp op;
    int line;                  // 1-based line number in the script
    std::vector<int64_t> args; // numbers in the order written (a key as its code)
    std::string text;          // file name, contact name, wheel direction
};

// Key names of the scripts and their codes: UP, DOWN, LEFT, RIGHT, RETURN, F3 (Talk),
// F4 (End); a decimal code is taken as it is (1..254).
bool scriptKeyCode(const std::string& name, int* code);

// Parses a whole script. On a bad line: false, *error = "line N: what is wrong".
bool parseScript(const std::string& text, std::vector<ScriptCommand>* commands, std::string* error);
// Reads a script from a host file ("-" for standard input) and parses it. Scripts larger
// than 16 MB are refused.
bool loadScript(const std::string& path, std::vector<ScriptCommand>* commands, std::string* error);
