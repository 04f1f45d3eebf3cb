// The contact chooser as the window shows it: the names in rows over the dimmed screen, a
// title row above them and a "Cancel" row at the foot; one row is marked for the keys. The
// layout, the hit test and the mark are kept here; the front end feeds it events and shows
// the picture drawContactList makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int contactListCancel = -1;  // the Cancel row
constexpr int contactListNothing = -2; // the title, a gap below the last name, outside

struct ContactListView {
    int width = 0; // the screen as shown, in its pixels
    int height = 0;
    int rowHeight = 0;
    int visibleRows = 0; // name rows between the title and Cancel
    int first = 0;       // the first name shown
    int marked = 0;      // a name, or count for the Cancel row
    int count = 0;
};

// Lays the list out for count names on a width x height screen, the first name marked.
void layoutContactList(ContactListView& view, int width, int height, int count);
// What a tap at (x, y) picks: a name's index, contactListCancel or contactListNothing.
int contactListHit(const ContactListView& view, int x, int y);
// Moves the mark by step rows (the Cancel row is the last), scrolling to keep it shown.
void moveContactListMark(ContactListView& view, int step);
// Scrolls the names by rows (positive: further down the list), within the list.
void scrollContactList(ContactListView& view, int rows);
// What Enter picks: the marked name's index or contactListCancel.
int markedContactChoice(const ContactListView& view);

// Draws the list over rgb, the screen as shown (R, G, B bytes, width x height of the view).
// False when rgb has another size or the drawing objects cannot be had.
bool drawContactList(const ContactListView& view, const std::vector<std::u16string>& names,
                     std::vector<uint8_t>& rgb);
