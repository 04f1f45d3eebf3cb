// Runs an automation script against the program on the virtual clock: each time the program's
// message loop has nothing to do, the next commands post their input or move the clock.
#pragma once

#include <vector>

#include "app/script.h"

// Installs the runner as the message loop's idle hook, with the clock made virtual.
void startScriptRunner(std::vector<ScriptCommand> commands);
// 0 while the script ran without trouble, 2 after a command that could not be carried out
// (its message has been printed with its line number).
int scriptRunnerStatus();
