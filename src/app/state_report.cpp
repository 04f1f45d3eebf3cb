/*
 * Collects the program's global state into one JSON text and can write that text to a file. A
 * small builder appends one member after another to a growing string, and the report function
 * feeds it from the globals of the shell, the viewer and the status bar. Nested arrays are put
 * together by hand and passed in ready made. The state is only read, and members appear in the
 * order of the calls.
 */
#include "app/state_report.h"

#include <cstdio>

#include "app/gestures.h"
#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "app/ui_state.h"
#include "config/settings.h"
#include "library/file_list.h"
#include "library/thumbnail_worker.h"
#include "platform/wide_string.h"
#include "screens/viewer.h"
#include "status/button_bar.h"
#include "status/loaded_pictures.h"
#include "status/phone_state.h"
#include "status/skin.h"

namespace {

// text_ holds the opening brace and the members so far, without the closing brace, so members can
// be added until finish() returns the closed text. Names are written unescaped and must therefore
// be plain; only string values are escaped.
class JsonObject {
  public:
    void number(const char* name, long long value) {
        key(name);
        text_ += std::to_string(value);
    }
    void flag(const char* name, bool value) { number(name, value ? 1 : 0); }
    void string(const char* name, const char16_t* value) {
        key(name);
        text_ += '"';
        // Walks UTF-8 bytes: quotes, backslashes and control characters are single bytes there, so
        // longer sequences pass through unchanged. The type is unsigned because a signed byte of
        // 0x80 or more would be negative and end up in the control character branch.
        for (unsigned char c : utf16ToUtf8(value)) {
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                text_ += escaped;
            } else {
                text_ += static_cast<char>(c);
            }
        }
        text_ += '"';
    }
    // Written as it is: a JSON array or object made by the caller.
    void raw(const char* name, const std::string& value) {
        key(name);
        text_ += value;
    }
    std::string finish() { return text_ + "\n}\n"; }

  private:
    void key(const char* name) {
        // A length of 1 means that only the opening brace is there, so the first member gets no
        // comma before it.
        text_ += text_.size() > 1 ? ",\n  \"" : "\n  \"";
        text_ += name;
        text_ += "\": ";
    }
    std::string text_ = "{";
};

} // namespace

std::string stateReportJson() {
    JsonObject json;
    json.number("uiState", uiState);
    json.number("overlayState", overlayState);
    json.flag("menuOpen", menuOpen);
    json.string("gridFolder", gridFolder);
    json.string("browsedFolder", browsedFolder);
    json.number("listOffset", listOffset);
    json.number("listMinOffset", listMinOffset);
    json.number("pictureCount", pictureCount);
    json.number("folderCount", folderCount);
    json.number("shownIndex", shownIndex);
    json.string("shownPath", shownPicturePath());
    {
        std::string sizes = "[";
        // Sizes come out as previous, shown, next, whichever slots hold them: with slots 2, 0 and
        // 1 the size of slot 2 is listed first. The remainder below keeps the index inside the
        // array, and a slot without pixels reports [0,0].
        const uint8_t order[3] = {previousSlot, currentSlot, nextSlot};
        for (int i = 0; i < 3; ++i) {
            const Image& slot = viewerSlots[order[i] % viewerSlotCount];
            if (i != 0) sizes += ",";
            sizes += "[" + std::to_string(slot.pixels ? slot.width : 0) + "," +
                     std::to_string(slot.pixels ? slot.height : 0) + "]";
        }
        json.raw("slotSizes", sizes + "]");
    }
    // Which of the three slots holds the previous, the shown and the next picture.
    json.raw("slotOrder", "[" + std::to_string(previousSlot) + "," + std::to_string(currentSlot) +
                              "," + std::to_string(nextSlot) + "]");
    json.number("listDragMinOffset", listDragMinOffset);
    json.number("listDragMaxOffset", listDragMaxOffset);
    json.flag("dragging", dragging);
    json.flag("overscrolled", overscrolled);
    json.flag("thumbnailPassBusy", thumbnailPassBusy.load() != 0);
    json.number("zoomWidth", zoomWidth);
    json.number("zoomHeight", zoomHeight);
    json.number("panX", panX);
    json.number("panY", panY);
    json.number("minPanX", minPanX);
    json.number("minPanY", minPanY);
    json.number("topBarFade", topBarFade);
    json.number("bottomBarFade", bottomBarFade);
    json.number("menuOpenTop", menuOpenTop);
    json.number("menuEntryCount", menuEntryCount);
    json.number("pictureAngle", pictureAngle);
    json.flag("barsShown", barsShown);
    json.flag("barsVisible", barsVisible);
    json.flag("sortByTime", sortByTime);
    json.flag("sortAscending", sortAscending);
    json.number("signalBars", signalBars);
    json.number("batteryLevel", batteryLevel);
    json.number("chargeState", chargeState);
    {
        std::string slots = "[";
        for (int i = 0; i < statusIconSlotCount; ++i)
            slots += (i != 0 ? "," : "") + std::to_string(statusIconSlots[i]);
        json.raw("statusIconSlots", slots + "]");
    }
    json.string("operatorText", operatorText);
    json.string("clockText", clockText);
    json.number("screenWidth", screenWidth);
    json.number("screenHeight", screenHeight);
    json.number("frameWidth", frameWidth);
    json.number("frameHeight", frameHeight);
    json.number("pixelScale", pixelScale);
    json.number("gridColumns", gridColumns);
    json.number("cellWidth", cellWidth);
    json.number("thumbWidth", thumbWidth);
    json.number("fontHeight", fontHeight);
    json.number("listRowHeight", listRowHeight);
    json.number("slideGap", slideGap);
    json.number("barTop", barTop);
    json.number("buttonY", buttonY);
    json.number("buttonLeftX", buttonLeftX);
    json.number("buttonMiddleX", buttonMiddleX);
    json.number("buttonRightX", buttonRightX);
    json.number("dialogOkX", dialogOkX);
    json.number("dialogCancelX", dialogCancelX);
    json.number("buttonWidth", buttonWidth);
    json.number("buttonHeight", buttonHeight);
    json.number("menuEntryWidth", menuEntryWidth);
    json.number("menuEntryHeight", menuEntryHeight);
    json.number("menuTop", menuTop);
    json.number("displayAngle", displayAngle);
    return json.finish();
}

bool writeStateReport(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return false;
    std::string text = stateReportJson();
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a short write, since fclose stands before ok in the condition.
    // Its result counts too, because buffered data may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && ok;
}
