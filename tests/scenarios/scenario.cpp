/*
 * Builds shell commands that run the program and its tools against one device made of host
 * folders. A foreground run blocks until the program ends, while a background run is forked and
 * must be collected before its output and exit code are known. Log and state files are read back
 * from those folders and cut down to text that tests can compare.
 */
#include "scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

Scenario::Scenario(bool withCard, const std::string& deviceName)
    : device_(withCard), deviceName_(deviceName), withCard_(withCard) {
    std::string copy =
        "cp -r '" + std::string(ZAZ_BINARY_DIR) + "/gfx' '" + device_.program() + "/' 2>/dev/null";
    if (std::system(copy.c_str()) != 0) {
        // Without skin files the program still runs; the screens are just bare.
    }
}

Scenario::~Scenario() {
    // Waits for the child to end by itself and sends it no signal, so a script that never quits
    // blocks here.
    if (backgroundPid_ > 0) finish();
}

std::string Scenario::deviceOptions() const {
    return " --root '" + device_.root() + "'";
}

std::string Scenario::zazCommand() const {
    return std::string(ZAZ_BINARY_DIR) + "/zaz --device " + deviceName_ + deviceOptions() +
           " --pictures '" + device_.pictures() + "' --program-dir '" + device_.program() + "'" +
           (withCard_ ? " --storage-card '" + device_.card() + "'" : std::string());
}

std::string Scenario::tool(const std::string& name) const {
    return std::string(ZAZ_BINARY_DIR) + "/" + name + deviceOptions();
}

std::string Scenario::writeScript(const std::string& script) {
    std::string path = device_.base() + "/script" + std::to_string(++scriptCount_) + ".txt";
    writeHostFile(path, script);
    return path;
}

ScenarioRun Scenario::run(const std::string& script, const std::string& arguments) {
    ScenarioRun result;
    std::string path = writeScript(script);
    std::string command = "cd '" + device_.base() + "' && " + zazCommand() +
                          " --headless --script '" + path + "' " + arguments;
    result.exitCode = runCommand(command, &result.output);
    return result;
}

void Scenario::start(const std::string& script, const std::string& arguments) {
    std::string path = writeScript(script);
    backgroundOutput_ = device_.base() + "/background.out";
    // exec turns the shell into the program, so waitpid later sees the program's own status.
    // arguments goes in unquoted, so the caller must quote spaces.
    std::string command = "cd '" + device_.base() + "' && exec " + zazCommand() +
                          " --headless --script '" + path + "' " + arguments + " > '" +
                          backgroundOutput_ + "' 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit keeps the forked copy of the test process from
        // flushing inherited buffers or running exit handlers.
        _exit(127);
    }
    backgroundPid_ = pid;
}

ScenarioRun Scenario::finish() {
    ScenarioRun result;
    int status = 0;
    if (backgroundPid_ > 0 && waitpid(backgroundPid_, &status, 0) == backgroundPid_) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    backgroundPid_ = -1;
    result.output = readHostFile(backgroundOutput_);
    return result;
}

std::string Scenario::logMessages() const {
    std::string bytes = readHostFile(device_.program() + "/zaz.log");
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first, so 41 00 gives 'A'. A unit from 0x80 up becomes '?', and an
        // odd last byte is dropped.
        unsigned c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                << 8;
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    std::string messages;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = text.substr(start, end - start);
        // The message starts after the second tab. With fewer than two tabs the whole line is
        // kept, because npos + 1 wraps to 0 and the search finds the same result again.
        size_t tab = line.find('\t', line.find('\t') + 1);
        messages += (tab == std::string::npos ? line : line.substr(tab + 1)) + "\n";
    }
    return messages;
}

std::string Scenario::readJson(const std::string& name) const {
    return readHostFile(device_.base() + "/" + name);
}

std::string jsonValue(const std::string& json, const std::string& name) {
    std::string key = "\"" + name + "\": ";
    size_t at = json.find(key);
    if (at == std::string::npos) return "(missing)";
    at += key.size();
    if (json[at] == '"') {
        std::string value;
        for (size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
            // The backslash goes and the next character stays as it is, so an escaped quote does
            // not end the value and a doubled backslash becomes one.
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            value += json[i];
        }
        return value;
    }
    size_t end = json.find_first_of(",\n}", at);
    return json.substr(at, end - at);
}
