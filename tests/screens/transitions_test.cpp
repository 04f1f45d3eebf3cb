// The blocking animations frame by frame: each Sleep comes before a frame is drawn, so the
// sleep hook sees the frame before it and the last frame is there when the call returns.
#include "screens/transitions.h"

#include <vector>

#include <gtest/gtest.h>

#include "../status/bar_screen.h"
#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "display/frame_buffer.h"
#include "platform/clock.h"
#include "screens/viewer.h"
#include "status/loaded_pictures.h"

namespace {

constexpr uint16_t firstColour = 0xF800;
constexpr uint16_t secondColour = 0x07E0;
constexpr int probeRow = 160; // a row both pictures cover, away from the bars

struct Seen {
    int firstLeft;  // leftmost column of the first picture on the probe row, -1: not drawn
    int secondLeft; // the same for the second picture
};
std::vector<Seen> frames;
bool recording = false;

Seen look() {
    Seen seen{-1, -1};
    for (int x = frameWidth - 1; x >= 0; --x) {
        uint16_t p = frameBuffer.backBuffer[probeRow * frameBuffer.width + x];
        if (p == firstColour) seen.firstLeft = x;
        if (p == secondColour) seen.secondLeft = x;
    }
    return seen;
}

void recordFrame(DWORD) {
    if (recording) frames.push_back(look());
}

class Animations : public ::testing::Test {
  protected:
    BarScreen screen{240, 320, 240, 320};
    void SetUp() override {
        ASSERT_TRUE(screen.opened());
        setVirtualClock(true);
        barsShown = barsVisible = false;
        resetViewer();
        frames.clear();
        recording = false;
        setSleepHook(recordFrame);
    }
    void TearDown() override {
        setSleepHook(nullptr);
        setVirtualClock(false);
        resetViewer();
        for (Image& slot : viewerSlots) slot.clear(true);
    }
    // Every frame of one animation: the first Sleep has nothing before it.
    std::vector<Seen> run(void (*animation)()) {
        frames.clear();
        recording = true;
        animation();
        recording = false;
        frames.push_back(look());
        frames.erase(frames.begin());
        return frames;
    }
};

Image first, second;

void slideNormal() {
    slidePictures(first, second, 0, 0, 0, 0, 1, false, 15, false);
}
void slideFast() {
    slidePictures(first, second, 0, 0, 0, 0, 1, false, 15, true);
}
void slideBack() {
    slidePictures(first, second, 0, 0, 0, 0, 2, false, 15, false);
}
void shakeAtLast() {
    bounceAtEnd(1, 1);
}
void shakeAtFirst() {
    bounceAtEnd(1, 2);
}

} // namespace

TEST_F(Animations, SlideMovesByAnEighthOrAQuarterAndEndsOnTheIncomingPictureAlone) {
    solidPicture(first, 240, 180, firstColour);
    solidPicture(second, 240, 180, secondColour);
    first.pixels[0] = second.pixels[0] = 0; // drawn whole: no key pixel on the probe row anyway
    struct Case {
        void (*animation)();
        std::vector<int> secondLefts; // where the incoming picture starts on screen
        std::vector<int> firstLefts;
    } cases[] = {
        // The incoming picture starts 242 to the right (gap 2): 212, 182, ... then centred.
        {slideNormal, {212, 182, 152, 122, 92, 62, 32, 0}, {0, 0, 0, 0, 0, 0, 0, -1}},
        {slideFast, {182, 122, 62, 0}, {0, 0, 0, -1}},
        // Back: the first picture comes in from 242 to the left; the second leaves right.
        {slideBack, {30, 60, 90, 120, 150, 180, 210, -1}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Seen> seen = run(c.animation);
        std::vector<int> secondLefts, firstLefts;
        for (const Seen& s : seen) {
            secondLefts.push_back(s.secondLeft);
            firstLefts.push_back(s.firstLeft);
        }
        EXPECT_EQ(secondLefts, c.secondLefts);
        EXPECT_EQ(firstLefts, c.firstLefts);
    }
    first.clear(true);
    second.clear(true);
}

TEST_F(Animations, ShakeGoesFourTenthsOutAndBack) {
    // A narrow picture so the offset shows on both sides: 100 wide, at rest at x 70.
    solidPicture(viewerSlots[1], 100, 180, firstColour);
    viewerSlots[1].pixels[0] = 0;
    currentSlot = 1;
    struct Case {
        void (*animation)();
        std::vector<int> lefts;
    } cases[] = {
        {shakeAtLast, {94, 118, 142, 166, 142, 118, 94, 70}},
        {shakeAtFirst, {46, 22, 0, 0, 0, 22, 46, 70}},
    };
    for (const Case& c : cases) {
        std::vector<int> lefts;
        for (const Seen& s : run(c.animation)) lefts.push_back(s.firstLeft);
        EXPECT_EQ(lefts, c.lefts);
    }
}
