// What must hold in every state report of the soak, whatever the input was.
#pragma once

#include <string>
#include <vector>

#include "soak_pictures.h"

struct SoakCheck {
    const SoakTree* before; // the folders as the run found them
    const SoakTree* after;  // and as it left them (only deletions happen in between)
};

// The broken rules of one state report, each as a line of text (empty when all hold).
// settled: no input for a long while, so nothing is moving.
std::vector<std::string> checkSoakState(const std::string& json, bool settled,
                                        const SoakCheck& check);
