// Records the frames that blocking animations show: while recording, every sleep between two
// animation frames writes the screen as a numbered PNG into a host folder.
#pragma once

#include <string>

// Starts recording into folder (made when missing). False when it cannot be made.
bool startFrameRecorder(const std::string& folder);
