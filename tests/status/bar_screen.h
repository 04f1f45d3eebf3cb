// A headless screen for drawing the bars on: the program's frame buffer opened on an upright
// panel, the layout computed for it, and skin pictures of plain colours whose pixels say
// exactly what was drawn where.
#pragma once

#include <cstdint>

#include "raster/image.h"

constexpr uint16_t screenColour = 0x4208; // what the screen shows before the bars
constexpr uint16_t skinKey = 0xF81F;      // the skin pictures' transparent colour

class BarScreen {
  public:
    // A memoryWidth x memoryHeight panel on a system that reports systemWidth x systemHeight
    // (half the panel: pixel doubling).
    BarScreen(int memoryWidth, int memoryHeight, int systemWidth, int systemHeight);
    ~BarScreen();
    BarScreen(const BarScreen&) = delete;
    BarScreen& operator=(const BarScreen&) = delete;

    bool opened() const { return opened_; }
    uint16_t at(int x, int y) const; // frame pixel
    void paint(uint16_t colour);     // the whole back buffer
    // Frame rows y0..y1-1 between x0..x1-1 all equal colour.
    bool all(int x0, int y0, int x1, int y1, uint16_t colour) const;

  private:
    bool opened_ = false;
};

// A w x h picture of one colour with the key in its top-left pixel (so Keyed drawing leaves
// that one pixel out).
void solidPicture(Image& image, int w, int h, uint16_t colour);
