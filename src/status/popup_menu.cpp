// The popup menu's entry texts, rendered when a menu opens or the sort order changes.
#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "platform/wide_string.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"

namespace {

void renderEntry(int index, const char16_t* text) {
    menuLabels[index].renderText(frameBuffer, fontHeight, 400, 0x0A0A0A, text, 0, 0, 0, 0,
                                 0xC8C8C8);
}

// A sort entry: the active order's entry carries the direction arrow.
void renderSortEntry(int index, const char16_t* text, bool active) {
    if (!active) {
        renderEntry(index, text);
        return;
    }
    // Four places beyond langTextRoom hold what is added to the text: two spaces, the arrow and
    // the terminating zero.
    char16_t withArrow[langTextRoom + 4];
    formatWide(withArrow, langTextRoom + 4, sortAscending ? u"%s  \u25B2" : u"%s  \u25BC", text);
    renderEntry(index, withArrow);
}

} // namespace

// Entries 1 and 2 lie between the folder menu's fixed texts 0 and 3, so a change of order can
// render these two alone. Exactly one of them gets the arrow.
void renderSortMenuTexts() {
    renderSortEntry(1, langText[SortByNameText], !sortByTime);
    renderSortEntry(2, langText[SortByTimeText], sortByTime);
}

void preparePopupMenu() {
    if (overlayState == PictureMenu) {
        renderEntry(0, langText[ZaveWallpaperText]);
        renderEntry(1, langText[TodayWallpaperText]);
        renderEntry(2, langText[DeleteText]);
        renderEntry(3, langText[SendText]);
        menuEntryCount = 4;
        // The optional entry comes last, so the indexes of the four before it stay the same with
        // or without it.
        if (contactEntryAllowed) {
            renderEntry(4, langText[AssignContactText]);
            menuEntryCount = 5;
        }
    } else if (overlayState == FolderMenu) {
        renderEntry(0, langText[ZaveWallpaperFolderText]);
        renderSortMenuTexts();
        renderEntry(3, langText[RefreshText]);
        menuEntryCount = 4;
    }
    // Needs the count set above. With 4 entries of height 30 on a screen 320 high the top is 320 -
    // 5 * 34 - 12 = 138.
    menuOpenTop = screenHeight - (menuEntryCount + 1) * (menuEntryHeight + 4) - 12;
}
