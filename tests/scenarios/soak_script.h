// The soak's script: random steps from a fixed seed, the same script for the same seed on
// every machine, with a state report every hundred steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One state report of the script.
struct SoakStateMark {
    std::string file;
    bool settled; // written after a long wait without input: nothing moves any more
};

struct SoakScript {
    std::string text;
    std::vector<SoakStateMark> states;
};

// The screen layouts of the phone the soak runs on (htc-touch), upright and turned: the
// script aims at their buttons and keeps away from the ones that would end the run.
struct SoakLayout {
    int width, height;
    int buttonY;
    int leftX, middleX, rightX;
    int okX, cancelX;
};
extern const SoakLayout soakPortrait;
extern const SoakLayout soakLandscape;
constexpr int soakButtonWidth = 70;
constexpr int soakButtonHeight = 32;

SoakScript makeSoakScript(uint64_t seed, int steps);
