// Screenshots: what the screen shows, upright as the user holds the phone, as a PNG file.
#pragma once

#include <string>

// Writes the display memory as an RGB PNG at a host path, turned for the display orientation
// (0, 1, 2, 4). Each channel of the panel's format is widened by bit replication, so the
// exact panel value can be read back. False when the file cannot be written.
bool writeScreenshotPng(const std::string& hostPath, int orientation);
