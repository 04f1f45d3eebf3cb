#include "soak_script.h"

#include <cstdio>
#include <string>
#include <utility>

const SoakLayout soakPortrait = {240, 320, 276, 10, 85, 160, 30, 140};
const SoakLayout soakLandscape = {320, 240, 196, 10, 125, 240, 30, 220};

namespace {

// What keeps the run inside its own folders and alive to the end:
// - The left bar button climbs one folder in the folder list; climbing far enough would reach
//   \Host, the host's whole file system, where a random "Delete" could remove anyone's
//   pictures. Random presses never start on the left button. It is pressed only by the walks
//   below, never in the folder list: the folder list is only ever shown inside a walk, which
//   leaves it again by its first row (the grid of the listed folder). From the grid the left
//   button opens the folder list of the folder the grid was opened from, and the walk then
//   only goes down (into a subfolder, or opens a grid). So every folder the run sees lies
//   inside the pictures folder it started in. As the walks only go down, the run now and
//   then plays a second start that hands over a picture (message 32821 with the setting
//   "OpenFilename", which the test sets to a picture of another folder): the grid then shows
//   that folder and the folder list its parent, the pictures folder.
// - The right bar button asks to quit, and the OK of that bar would end the run. Random
//   presses never start on it; the quit walk presses it and then Cancel at once.
// - The Talk key (F3) quits at once and is never sent.
// - F4 and a tap in the top right corner minimize the program; the user's return is played
//   by a WM_SETFOCUS straight after.
constexpr int rowTop = 20;
constexpr int rowHeight = 26;

class Generator {
  public:
    explicit Generator(uint64_t seed) : state_(seed) {}

    SoakScript run(int steps) {
        line("wait 300");
        line("idle");
        for (int step = 1; step <= steps; ++step) {
            oneStep();
            if (chance(40)) wait(pickWait(300));
            if (step % 100 == 0) {
                const bool settled = (step / 100) % 2 == 0;
                if (settled) wait(2500);
                stateReport(settled);
            }
        }
        wait(3000);
        stateReport(true);
        return std::move(script_);
    }

  private:
    uint64_t state_;
    bool landscape_ = false;
    int stateCount_ = 0;
    SoakScript script_;

    // splitmix64: the same numbers on every platform and library.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int range(int lo, int hi) { // both ends included
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return range(0, 99) < percent; }

    const SoakLayout& layout() const { return landscape_ ? soakLandscape : soakPortrait; }

    void line(const std::string& text) {
        script_.text += text;
        script_.text += '\n';
    }
    void wait(int ms) { line("wait " + std::to_string(ms)); }
    void stateReport(bool settled) {
        char name[32];
        std::snprintf(name, sizeof name, "soak%04d.json", ++stateCount_);
        line(std::string("state ") + name);
        script_.states.push_back({name, settled});
    }

    static bool inRect(int x, int y, int left, int top) {
        return left <= x && x < left + soakButtonWidth && top <= y && y < top + soakButtonHeight;
    }
    // The left and the right bar button of either layout.
    static bool forbidden(int x, int y) {
        for (const SoakLayout* l : {&soakPortrait, &soakLandscape}) {
            if (inRect(x, y, l->leftX, l->buttonY) || inRect(x, y, l->rightX, l->buttonY))
                return true;
        }
        return false;
    }

    int pickWait(int longest) {
        int r = range(0, 99);
        if (r < 70) return range(0, longest);
        if (r < 95) return range(longest, 2000);
        return 2000;
    }
    int pickTapMs() {
        int r = range(0, 9);
        if (r < 2) return range(0, 50);
        if (r < 4) return range(51, 110);
        if (r < 8) return 150;
        return range(150, 700);
    }

    // Anywhere on the screen, now and then a little beyond it, never on a forbidden button.
    void anyPoint(int& x, int& y) {
        do {
            const SoakLayout& l = layout();
            if (chance(4)) {
                x = range(-20, l.width + 20);
                y = range(-20, l.height + 20);
            } else {
                x = range(0, l.width - 1);
                y = range(0, l.height - 1);
            }
        } while (forbidden(x, y));
    }

    // The user comes back to a program that a finger-up in the corner may have minimized.
    void afterRelease(int x, int y) {
        if (y >= 0 && y < 20 && (x > soakPortrait.width - 20 || x < 0)) reactivate();
    }
    void reactivate() {
        wait(400);
        line("post 7 0 0");
        wait(300);
    }

    // Every press goes through here: one on a forbidden button is dropped unless a walk
    // that handles it asks for it.
    void tap(int x, int y, int ms, bool guardedButton = false) {
        if (forbidden(x, y) && !guardedButton) return;
        line("tap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(ms));
        afterRelease(x, y);
    }

    void randomTap() {
        int x, y;
        anyPoint(x, y);
        tap(x, y, pickTapMs());
    }

    // Taps where something reacts: buttons, menu entries, cells, rows, the corner.
    void aimedTap() {
        const SoakLayout& l = layout();
        const int barY = l.buttonY + range(0, soakButtonHeight - 1);
        int x = 0, y = 0;
        const int r = range(0, 99);
        if (r < 12) { // middle button: menus, and the landscape choice of a wallpaper bar
            x = l.middleX + range(0, soakButtonWidth - 1);
            y = barY;
        } else if (r < 37) { // a menu entry or the area below the entries
            x = l.width / 2 + range(-110, 109);
            y = range(l.buttonY - 2 - 34 * 5, l.buttonY - 1);
        } else if (r < 41) { // OK of a confirmation bar, where it does not lie on the left button
            x = range(80, 99);
            y = barY;
        } else if (r < 51) { // Cancel, where it does not lie on the right button
            x = l.cancelX + range(0, 19);
            y = barY;
        } else if (r < 66) { // a grid cell
            x = 30 + 60 * range(0, 3) + range(-5, 5);
            y = 80 + 60 * range(0, 3) + range(-5, 5);
        } else if (r < 78) { // a folder row
            x = range(0, l.width - 1);
            y = rowTop + rowHeight * range(0, 5) + range(2, 24);
        } else if (r < 86) { // the status bar band and the corner
            x = range(l.width - 40, l.width - 1);
            y = range(0, 19);
        } else { // the strip between the list and the buttons
            x = range(0, l.width - 1);
            y = range(l.height - 50, l.buttonY - 1);
        }
        tap(x, y, chance(70) ? 150 : pickTapMs());
    }

    void drag() {
        int x1, y1, x2, y2;
        anyPoint(x1, y1);
        const SoakLayout& l = layout();
        int ms, steps;
        if (chance(50)) {
            // A flick: short and fast, mostly along one axis.
            const int d = range(60, 260) * (chance(50) ? 1 : -1);
            const bool vertical = chance(50);
            x2 = vertical ? x1 + range(-15, 15) : x1 + d;
            y2 = vertical ? y1 + d : y1 + range(-15, 15);
            ms = range(15, 200);
            steps = range(2, 10);
        } else {
            x2 = range(-10, l.width + 10);
            y2 = range(-10, l.height + 10);
            ms = range(0, 1500);
            steps = range(1, 30);
        }
        line("drag " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
             " " + std::to_string(y2) + " " + std::to_string(ms) + " " + std::to_string(steps));
        afterRelease(x2, y2);
    }

    // A finger down, wandering moves with pauses (now and then a key or a wheel step while it
    // is down), and the finger up.
    void fingerSequence() {
        int x, y;
        anyPoint(x, y);
        line("down " + std::to_string(x) + " " + std::to_string(y));
        const int moves = range(0, 12);
        for (int i = 0; i < moves; ++i) {
            if (chance(60)) wait(range(0, 120));
            x += range(-60, 60);
            y += range(-60, 60);
            line("move " + std::to_string(x) + " " + std::to_string(y));
            if (chance(5)) key(false);
            if (chance(3)) line(chance(50) ? "wheel cw" : "wheel ccw");
        }
        if (chance(50)) wait(range(0, 300));
        if (chance(80)) {
            x += range(-5, 5);
            y += range(-5, 5);
        }
        line("up " + std::to_string(x) + " " + std::to_string(y));
        afterRelease(x, y);
    }

    void key(bool mayMinimize) {
        static const char* keys[] = {"UP", "DOWN", "LEFT", "RIGHT", "RETURN"};
        if (mayMinimize && chance(3)) {
            line("key F4");
            reactivate();
            return;
        }
        line(std::string("key ") + keys[range(0, 4)]);
    }

    // A key held down: the first press and the repeats, then the release.
    void heldKey() {
        static const char* keys[] = {"LEFT", "RIGHT", "UP", "DOWN"};
        const std::string k = keys[range(0, 3)];
        const int repeats = range(1, 12);
        for (int i = 0; i < repeats; ++i) {
            line("keydown " + k);
            wait(range(30, 200));
        }
        line("keyup " + k);
    }

    void sensor() {
        static const int values[] = {0x10, 0x11, 0x12, 0x13, 0};
        if (chance(85))
            line("sensor " + std::to_string(values[range(0, 4)]));
        else
            line("sensor " + std::to_string(range(0, 0xFFFF)));
        wait(range(0, 1200));
    }

    void rotate() {
        static const int angles[] = {0, 90, 180, 270};
        const int a = angles[range(0, 3)];
        line("rotate " + std::to_string(a));
        landscape_ = a == 90 || a == 270;
        wait(range(0, 500));
    }

    void statusMessage() {
        switch (range(0, 5)) {
        case 0:
            line("post 32771 " + std::to_string(range(0, 300)) + " " + std::to_string(range(0, 3)));
            break;
        case 1:
            line("post 32778 " + std::to_string(range(0, 0x1FF)) + " 0");
            break;
        case 2:
            line("post " + std::to_string(chance(50) ? 32787 : 32798) + " 0 0");
            break;
        default: {
            static const int icons[] = {32799, 32800, 32807, 32812, 32820};
            line("post " + std::to_string(icons[range(0, 4)]) + " " + std::to_string(range(0, 7)) +
                 " 0");
            break;
        }
        }
    }

    // The window goes to the background for a while (input still arrives) and comes back.
    void background() {
        line("post 8 0 0");
        wait(range(0, 3000));
        if (chance(30)) randomTap();
        line("post 7 0 0");
        wait(range(0, 500));
    }

    void doubleTap() {
        int x, y;
        anyPoint(x, y);
        tap(x, y, range(0, 150));
        wait(range(0, 260));
        tap(x + range(-4, 4), y + range(-4, 4), range(0, 150));
    }

    void rowTap(int row, int x) { tap(x, rowTop + rowHeight * row + 13, 150); }
    // The first row of a folder list, where a grid scrolled to its top has no cell (in
    // landscape right of the grid's columns).
    void firstRowTap() { rowTap(0, landscape_ ? 280 : 60); }
    void leftButtonTap() {
        const SoakLayout& l = layout();
        tap(l.leftX + range(0, soakButtonWidth - 1), l.buttonY + range(0, soakButtonHeight - 1),
            150, true);
    }

    // Back to a grid from wherever the run is (outside a folder list). RETURN leaves a zoom
    // and hides the bars in the viewer; the tap right of the right button shows them again
    // there (and does nothing in the grid); the left button then leaves the viewer, or shows
    // the grid's folder list, which a row then leaves for the grid of a folder it lists (not
    // by a subfolder's arrow). The up keys scroll the grid to its top first, so that the
    // first row's tap hits no cell.
    void walkToGrid() {
        const SoakLayout& l = layout();
        line("key RETURN");
        wait(100);
        tap(l.rightX + soakButtonWidth + 5, l.buttonY + 16, 150);
        wait(300);
        leftButtonTap();
        wait(500);
        for (int i = 0; i < 10; ++i) {
            line("key UP");
            wait(50);
        }
        line("key RETURN");
        wait(100);
        rowTap(range(0, 3), range(5, l.width - 41)); // the listed folder's grid or a subfolder's
        wait(400);
        firstRowTap(); // in case that row was empty
        wait(400);
    }

    // Into the folder list and down again, without ever climbing above the folder the grid
    // was opened from (see the top of this file).
    void folderWalk() {
        const SoakLayout& l = layout();
        walkToGrid();
        leftButtonTap();
        wait(range(100, 600));
        rowTap(range(0, 4), range(5, l.width - 1)); // may go down into a subfolder's list
        wait(range(100, 600));
        if (chance(40)) stateReport(false);
        rowTap(range(0, 4), range(5, l.width - 41)); // opens a grid, never another list
        wait(range(100, 600));
        firstRowTap(); // in case the row above was empty
        wait(range(100, 600));
    }

    void quitAndCancel() {
        const SoakLayout& l = layout();
        tap(l.rightX + range(0, soakButtonWidth - 1), l.buttonY + range(0, soakButtonHeight - 1),
            150, true);
        wait(range(0, 400));
        // Cancel where it does not lie on the right button.
        tap(l.cancelX + range(0, 19), l.buttonY + range(0, soakButtonHeight - 1), 150);
        wait(range(0, 400));
    }

    void menuEntry() {
        const SoakLayout& l = layout();
        tap(l.middleX + range(0, soakButtonWidth - 1), l.buttonY + range(0, soakButtonHeight - 1),
            150);
        wait(range(0, 700));
        const int entries = chance(50) ? 5 : 4;
        const int top = l.buttonY - 2 - 34 * entries;
        const int entry = range(0, entries);
        int y = top + 4 + 34 * entry + range(0, 29) + (entry == entries ? 6 : 0);
        int x = l.width / 2 + range(-110, 109);
        tap(x, y, range(40, 200));
        wait(range(0, 700));
    }

    // Delete from the picture menu and confirm (a failure when the file is write-protected
    // or is a folder).
    void deletePicture() {
        const SoakLayout& l = layout();
        tap(l.middleX + 35, l.buttonY + 16, 150);
        wait(600);
        tap(l.width / 2, l.buttonY - 2 - 34 * 5 + 4 + 68 + 15, 150);
        wait(600);
        tap(90, l.buttonY + 16, 150);
        wait(1500);
    }

    void oneStep() {
        const int r = range(0, 999);
        if (r < 170) return randomTap();
        if (r < 280) return aimedTap();
        if (r < 400) return drag();
        if (r < 460) return fingerSequence();
        if (r < 590) return key(true);
        if (r < 610) return heldKey();
        if (r < 650) return line(chance(50) ? "wheel cw" : "wheel ccw");
        if (r < 660) return rotate();
        if (r < 690) return sensor();
        if (r < 780) return wait(pickWait(400));
        if (r < 785) return line("idle");
        if (r < 805) return statusMessage();
        if (r < 810) return background();
        if (r < 835) return doubleTap();
        if (r < 860) return folderWalk();
        if (r < 880) return walkToGrid();
        if (r < 885) return quitAndCancel();
        if (r < 890) return line("post 32821 0 0");
        if (r < 999) return menuEntry();
        return deletePicture();
    }
};

} // namespace

SoakScript makeSoakScript(uint64_t seed, int steps) {
    return Generator(seed).run(steps);
}
