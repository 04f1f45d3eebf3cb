// The observable state of the running program as one flat JSON object, for the automation
// scripts' "state" command: numbers and flags (0 or 1) as JSON numbers, paths as UTF-8.
#pragma once

#include <string>

std::string stateReportJson();
bool writeStateReport(const std::string& hostPath);
