// What a finger-up means: a menu entry, a button of a confirmation or choice bar, a button of
// the bottom bar, a thumbnail, a folder-list row, or a tap on the picture that shows or hides
// the bars.
#pragma once

// x, y in logical pixels.
void handleTap(int x, int y);
// Runs entry index of the open popup menu; nothing for an index beyond it or without a menu.
void runMenuItem(unsigned index);
// Shows the grid of the browsed folder, sliding in over the snapshot of the list.
void openGridOfBrowsedFolder();
