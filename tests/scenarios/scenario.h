// Runs the zaz program as a user would, headless on a script, on a device of its own.
#pragma once

#include <string>

#include "test_device.h"

struct ScenarioRun {
    int exitCode = -1;
    std::string output; // standard output and error together
};

class Scenario {
  public:
    // A fresh device with a storage card folder mounted when withCard; the program folder
    // holds a copy of the skin graphics.
    explicit Scenario(bool withCard = false, const std::string& deviceName = "qvga");
    ~Scenario();

    TestDevice& device() { return device_; }
    // Runs zaz --headless with the script text (and extra arguments before the script).
    ScenarioRun run(const std::string& script, const std::string& arguments = "");
    // Starts zaz in the background; the script should sleep so others can talk to it.
    void start(const std::string& script, const std::string& arguments = "");
    // Waits for the background run to end and answers it.
    ScenarioRun finish();
    // The options that put a program (zaz, zave, zaz-reg) on this device.
    std::string deviceOptions() const;
    std::string zazCommand() const;
    std::string tool(const std::string& name) const;
    // The UTF-16 log of the last run as UTF-8 messages, one per line (times cut off).
    std::string logMessages() const;
    std::string readJson(const std::string& name) const;

  private:
    TestDevice device_;
    std::string deviceName_;
    bool withCard_;
    int scriptCount_ = 0;
    int backgroundPid_ = -1;
    std::string backgroundOutput_;
    std::string writeScript(const std::string& script);
};

// The value of "name" in a flat JSON object as text (numbers as written, strings unquoted).
std::string jsonValue(const std::string& json, const std::string& name);
