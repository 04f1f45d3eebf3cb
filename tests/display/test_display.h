// A frame buffer opened on an emulated panel of the test's choosing. The panel of the current
// device profile and display orientation 0 come back when it ends.
#pragma once

#include <cstdint>

#include "display/frame_buffer.h"
#include "platform/display/display_memory.h"

// A panel whose memory rows are its screen rows, with both display paths.
DisplayPanel uprightPanel(int width, int height);
// A panel mounted turned: its memory rows run up the screen's columns (x stride one memory row,
// y stride one pixel back), as on the htc-touch profile.
DisplayPanel turnedPanel(int screenWidth, int screenHeight);

class TestDisplay {
  public:
    explicit TestDisplay(const DisplayPanel& panel, int orientation = 0, uint8_t path = 2);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    FrameBuffer fb;
    uint8_t path;
    DWORD result;
};
