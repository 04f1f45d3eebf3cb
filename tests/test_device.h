// A throw-away device for tests: a fresh root, pictures folder, program folder and storage
// card under one temporary folder, with its own registry.
#pragma once

#include <string>

#include "platform/device_fs.h"

class TestDevice {
  public:
    // withCard: mount a storage card folder as \Storage Card.
    explicit TestDevice(bool withCard = false);
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    const std::string& base() const { return base_; }
    std::string root() const { return base_ + "/root"; }
    std::string pictures() const { return base_ + "/pictures"; }
    std::string program() const { return base_ + "/program"; }
    std::string card() const { return base_ + "/card"; }

  private:
    std::string base_;
};

// Writes bytes to a host file, making its folders.
void writeHostFile(const std::string& path, const std::string& bytes);
std::string readHostFile(const std::string& path);
// Runs a shell command and answers its exit status; output goes to *output when given.
int runCommand(const std::string& command, std::string* output = nullptr);
