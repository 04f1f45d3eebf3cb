// Taps as a user makes them: thumbnails, folder rows, the bar buttons and the menus.
#include <string>

#include <gtest/gtest.h>

#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

// The grid of the qvga device: 4 columns of 60 pixels from y 50; folder rows of 26 from y 20.
std::string tapCell(int index, int ms = 60) {
    // Aims at the centre of the cell, so a small shift of the grid still hits it. Index 1 gives
    // 90,80 and index 4 wraps to the second row at 30,140. The index may lie past the last
    // picture, which makes a tap on empty grid.
    int x = (index % 4) * 60 + 30;
    int y = 50 + (index / 4) * 60 + 30;
    return "tap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(ms) + "\n";
}
// Row 0 is the folder whose list is open and its subfolders follow from 1, so row 4 is tapped at y
// 20 + 104 + 13 = 137. The default x of 100 hits the row itself, while 230 hits the arrow at its
// right end.
std::string tapRow(int row, int x = 100) {
    return "tap " + std::to_string(x) + " " + std::to_string(20 + 26 * row + 13) +
           " 60\nwait 300\n";
}
// What this button does depends on the screen: from a grid it goes to a folder list, from a folder
// list one folder up. Scripts that press it in a row rely on that order.
const char* leftButton = "tap 45 292 60\nwait 300\n";
const char* middleButton = "tap 120 292 60\nwait 500\n";
// Entry i of the open menu (menuOpenTop 320 - (entries + 1) * 34 - 12).
std::string tapEntry(int entries, int i) {
    // The top moves with the number of entries, so a wrong count taps the wrong line. With 4
    // entries the top is 138, and entry 1 is tapped at 138 + 4 + 34 + 15 = 191.
    int top = 320 - (entries + 1) * 34 - 12;
    return "tap 120 " + std::to_string(top + 4 + i * 34 + 15) + " 60\nwait 500\n";
}

// Picture i is named p<i>.bmp, so with up to ten pictures the order by name is also the order by
// number, and the tests can derive a path from an index. Each picture gets its own colour, which
// fits in 24 bits up to the seventh.
void pictures(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i)
        writeSolidBmp(folder + "/p" + std::to_string(i) + ".bmp", 320, 240, 0x203040 * (i + 1));
}

} // namespace

// Both limits are tried from each side. The two drags start in the centre of cell 1 and stay
// inside it, and they hold for 60 ms, so the distance alone decides. With five pictures, cell 4 is
// the last one filled and cell 6 is empty.
TEST(ViewerTaps, ThumbnailOpensAfterMoreThan50msAndLessThan10Pixels) {
    struct Case {
        const char* name;
        std::string input;
        int uiState;
        // Compared just for the cases that open a picture (uiState 2); in the others the grid
        // stays (uiState 1) and the 0 is a filler.
        int shownIndex;
    } cases[] = {
        {"50 ms", tapCell(1, 50), 1, 0},
        {"51 ms", tapCell(1, 51), 2, 1},
        {"moved 10", "down 90 80\nwait 60\nmove 100 80\nup 100 80\n", 1, 0},
        {"moved 9", "down 90 80\nwait 60\nmove 99 80\nup 99 80\n", 2, 1},
        {"below the last", tapCell(6), 1, 0},
        {"last", tapCell(4), 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device and a new run for each case, so that no picture opened by one case is still
        // shown in the next.
        Scenario scenario;
        pictures(scenario.device().pictures(), 5);
        ScenarioRun run = scenario.run("wait 300\nidle\n" + c.input + "wait 200\nstate s.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string state = scenario.readJson("s.json");
        EXPECT_EQ(jsonValue(state, "uiState"), std::to_string(c.uiState));
        if (c.uiState == 2) {
            EXPECT_EQ(jsonValue(state, "shownIndex"), std::to_string(c.shownIndex));
            EXPECT_EQ(jsonValue(state, "shownPath"),
                      "\\My Documents\\My Pictures\\p" + std::to_string(c.shownIndex) + ".bmp");
            EXPECT_EQ(jsonValue(state, "barsShown"), "0");
        }
    }
}

// One script walks through the folders and writes a report after the steps to be checked. Each tap
// starts from the screen the previous one left, so a step added or removed shifts the meaning of
// those after it.
TEST(ViewerTaps, FolderRowsArrowAreasAndTheWayBack) {
    Scenario scenario(true);
    const std::string card = scenario.device().card();
    pictures(card, 1);
    pictures(card + "/Flat", 2);
    pictures(card + "/Sub/Deeper", 1);
    std::string script = "wait 300\nidle\n";
    script += leftButton;          // the folder list of \My Documents
    script += leftButton;          // one up: the root
    script += "state root.json\n"; // rows: Host, My Documents, Program Files, Storage Card, ...
    // Storage Card is row 4 here because row 0 is the root itself, which the list of names above
    // leaves out.
    script += tapRow(4, 230);      // its arrow: it has subfolders, so its folder list
    script += "state card.json\n"; // rows: \Storage Card, _cache, Flat, Sub
    script += tapRow(2, 230);      // the arrow of Flat, which has no subfolders: its grid
    script += "state flat.json\n";
    script += leftButton; // back to the folder list it was opened from
    script += "state back.json\n";
    script += leftButton; // one folder up
    script += "state up.json\n";
    script += tapRow(4); // the row itself: the grid of the card
    script += "state grid.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct Expect {
        const char* file;
        const char* uiState;
        const char* browsed;
        const char* grid;
    } expects[] = {
        {"root.json", "0", "\\", "\\My Documents\\My Pictures"},
        {"card.json", "0", "\\Storage Card", "\\My Documents\\My Pictures"},
        {"flat.json", "1", "\\Storage Card\\Flat", "\\Storage Card\\Flat"},
        {"back.json", "0", "\\Storage Card", "\\Storage Card\\Flat"},
        {"up.json", "0", "\\", "\\Storage Card\\Flat"},
        {"grid.json", "1", "\\Storage Card", "\\Storage Card"},
    };
    // browsedFolder follows each step, but gridFolder changes only when a grid opens: back.json
    // and up.json still name Flat, although the list has moved on.
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.file);
        std::string state = scenario.readJson(e.file);
        EXPECT_EQ(jsonValue(state, "uiState"), e.uiState);
        EXPECT_EQ(jsonValue(state, "browsedFolder"), e.browsed);
        EXPECT_EQ(jsonValue(state, "gridFolder"), e.grid);
    }
    // The count includes the row of the card itself: \Storage Card, _cache, Flat and Sub.
    EXPECT_EQ(jsonValue(scenario.readJson("card.json"), "folderCount"), "4");
    EXPECT_EQ(jsonValue(scenario.readJson("flat.json"), "pictureCount"), "2");
    // The pictures in Flat and Sub\Deeper are not counted, as a grid holds just those directly in
    // its folder.
    EXPECT_EQ(jsonValue(scenario.readJson("grid.json"), "pictureCount"), "1");
}

// The ending is compared with its case: photo.gif loses one entry, while photo.GIF keeps all 5
// like a bitmap.
TEST(ViewerTaps, PictureMenuOffersTheContactEntryExceptForGifNames) {
    struct Case {
        const char* name;
        const char* entries;
    } cases[] = {{"photo.GIF", "5"}, {"photo.gif", "4"}, {"photo.bmp", "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeSolidBmp(scenario.device().pictures() + "/" + c.name, 64, 48, 0x808080);
        std::string script = "wait 300\nidle\n" + tapCell(0) + "wait 200\n";
        // Opening a picture hides the bars, so the middle button can't be used until this longer
        // press shows them again.
        script += "tap 120 150 150\nwait 300\n"; // the bars come back
        script += middleButton;
        script += "state s.json\n";
        ScenarioRun run = scenario.run(script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string state = scenario.readJson("s.json");
        EXPECT_EQ(jsonValue(state, "overlayState"), "5");
        EXPECT_EQ(jsonValue(state, "menuOpen"), "1");
        EXPECT_EQ(jsonValue(state, "menuEntryCount"), c.entries);
    }
}

// The start is by name, ascending. Choosing the order already in use flips the direction, and
// changing to the other one starts ascending again: "221" goes to time ascending, time descending,
// then name ascending. Entry 3 and an empty grid leave both values alone.
TEST(ViewerTaps, SortEntriesToggleTheDirectionAndAnEmptyGridOnlyClosesTheMenu) {
    struct Case {
        int pictures;
        std::string steps; // entries chosen, one menu opening each
        const char* byTime;
        const char* ascending;
    } cases[] = {
        {3, "2", "1", "1"},  {3, "22", "1", "0"}, {3, "221", "0", "1"}, {3, "1", "0", "0"},
        {3, "11", "0", "1"}, {0, "2", "0", "1"},  {0, "3", "0", "1"},   {3, "3", "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictures) + " " + c.steps);
        Scenario scenario;
        // A file that is no picture keeps the folder from being empty while the grid still counts
        // 0.
        if (c.pictures == 0)
            writeHostFile(scenario.device().pictures() + "/notes.txt", "x");
        else
            pictures(scenario.device().pictures(), c.pictures);
        std::string script = "wait 300\nidle\n";
        // A choice closes the menu, so each digit needs its own press of the middle button. The
        // digit is the entry's index from 0.
        for (char step : c.steps) script += middleButton + tapEntry(4, step - '0') + "idle\n";
        script += "state s.json\n";
        ScenarioRun run = scenario.run(script);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string state = scenario.readJson("s.json");
        EXPECT_EQ(jsonValue(state, "sortByTime"), c.byTime);
        EXPECT_EQ(jsonValue(state, "sortAscending"), c.ascending);
        EXPECT_EQ(jsonValue(state, "menuOpen"), "0");
        EXPECT_EQ(jsonValue(state, "overlayState"), "0");
        EXPECT_EQ(jsonValue(state, "pictureCount"), std::to_string(c.pictures));
    }
}

TEST(ViewerTaps, QuitButtonAsksAndCancelCloses) {
    Scenario scenario;
    pictures(scenario.device().pictures(), 1);
    std::string script = "wait 300\nidle\ntap 195 292 60\nwait 300\nstate ask.json\n";
    // The cancel button of the question lies almost where the quit button was tapped. The second
    // report can be written only if the program is still running after it.
    script += "tap 185 292 60\nwait 300\nstate cancel.json\n";
    ScenarioRun run = scenario.run(script);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonValue(scenario.readJson("ask.json"), "overlayState"), "3");
    EXPECT_EQ(jsonValue(scenario.readJson("cancel.json"), "overlayState"), "0");
}
