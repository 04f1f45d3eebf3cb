/*
 * Checks one state report of the program against fixed rules and against the picture folders as
 * they were before and after the run. Fields are pulled out of the JSON by name, and both
 * unreadable fields and broken rules end up in the same list of problems, so one pass reports
 * everything it finds. Pictures may be deleted during the run, so counts and positions are held to
 * a range: the folders after the run give the lower bound, those before it the upper one.
 */
#include "soak_invariants.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "scenario.h"
#include "soak_script.h"

namespace {

// Reads fields by name and records the unreadable ones in problems, where the caller adds its own
// findings. It keeps only a reference to the JSON text, which must outlive it.
class StateReport {
  public:
    explicit StateReport(const std::string& json) : json_(json) {}

    long long number(const char* name) {
        std::string text = jsonValue(json_, name);
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be a number, so "(missing)" from jsonValue is reported here as well
        // as a value such as 1.5. The 0 returned lets the remaining checks go on, and they may
        // then complain about that 0 too.
        if (text.empty() || *end != 0) {
            problems.push_back(std::string(name) + " is not a number: " + text);
            return 0;
        }
        return v;
    }
    std::string text(const char* name) { return jsonValue(json_, name); }
    // Every integer of an array value, in order.
    std::vector<long long> numbers(const char* name) {
        std::vector<long long> out;
        const std::string key = std::string("\"") + name + "\": ";
        size_t at = json_.find(key);
        if (at == std::string::npos) {
            problems.push_back(std::string(name) + " is missing");
            return out;
        }
        at += key.size();
        // jsonValue would stop at the first comma, so the array is taken up to the end of its
        // line. It must therefore stand on one line: [2, 0, 1] gives 2, 0 and 1.
        const size_t end = json_.find('\n', at);
        const std::string value = json_.substr(at, end - at);
        for (size_t i = 0; i < value.size();) {
            if (value[i] == '-' || (value[i] >= '0' && value[i] <= '9')) {
                char* stop = nullptr;
                out.push_back(std::strtoll(value.c_str() + i, &stop, 10));
                i = static_cast<size_t>(stop - value.c_str());
            } else {
                ++i;
            }
        }
        return out;
    }

    std::vector<std::string> problems;

  private:
    const std::string& json_;
};

std::string lowered(const std::string& s) {
    std::string out = s;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// How many of the folder's pictures come before name in the list's order.
long long picturesBefore(const SoakFolder& folder, const std::string& name, bool byTime,
                         bool ascending) {
    const SoakPicture* shown = nullptr;
    for (const SoakPicture& p : folder.pictures)
        if (p.name == name) shown = &p;
    long long n = 0;
    for (const SoakPicture& p : folder.pictures) {
        // A name that is not in the folder skips every picture and gives 0. For a deleted picture
        // this makes the lower bound as loose as it can be.
        if (shown == nullptr || &p == shown || p.name == name) continue;
        const bool less = byTime ? p.time < shown->time : lowered(p.name) < lowered(name);
        // Descending order turns the comparison round. Among a, b, c and d, the picture b has one
        // before it ascending (a) and two descending (c and d).
        if (less == ascending) ++n;
    }
    return n;
}

const SoakFolder* folderOf(const SoakTree& tree, const std::string& path) {
    auto it = tree.find(path);
    return it == tree.end() ? nullptr : &it->second;
}

} // namespace

// Both trees in check must be set, since they are dereferenced without a test. A broken rule does
// not end the check; only an empty report returns early, as otherwise its absent fields would each
// add a line.
std::vector<std::string> checkSoakState(const std::string& json, bool settled,
                                        const SoakCheck& check) {
    StateReport s(json);
    std::vector<std::string>& bad = s.problems;
    if (json.empty()) return {"no state was written"};

    const long long ui = s.number("uiState");
    const long long overlay = s.number("overlayState");
    const long long menuOpen = s.number("menuOpen");
    if (ui < 0 || ui > 3) bad.push_back("uiState " + std::to_string(ui));
    if (overlay < 0 || overlay > 6) bad.push_back("overlayState " + std::to_string(overlay));
    if (menuOpen && overlay != 5 && overlay != 6)
        bad.push_back("menuOpen without a menu, overlayState " + std::to_string(overlay));
    if (overlay == 3) bad.push_back("the quit bar is open between steps");
    // The bars and open menus of the picture belong to the viewer, those of the folder to the
    // grid. (A menu sliding closed may outlive its screen for a few frames.)
    const bool viewing = ui == 2 || ui == 3;
    if ((overlay == 1 || overlay == 2 || (overlay == 5 && menuOpen)) && !viewing)
        bad.push_back("picture overlay " + std::to_string(overlay) + " over uiState " +
                      std::to_string(ui));
    if ((overlay == 4 || (overlay == 6 && menuOpen)) && ui != 1)
        bad.push_back("grid overlay " + std::to_string(overlay) + " over uiState " +
                      std::to_string(ui));
    // This holds for a menu sliding closed too, as overlayState stays 5 or 6 until the slide is
    // over.
    if (overlay == 5 || overlay == 6) {
        const long long entries = s.number("menuEntryCount");
        if (entries != 4 && entries != 5)
            bad.push_back("menuEntryCount " + std::to_string(entries));
    }
    if (s.number("dragging") != 0) bad.push_back("a finger is down between steps");

    // The layout the script aims with.
    const long long width = s.number("screenWidth");
    const SoakLayout* layout = width == soakPortrait.width    ? &soakPortrait
                               : width == soakLandscape.width ? &soakLandscape
                                                              : nullptr;
    // A width that fits neither layout leaves layout null, and the test for that must come first
    // because the rest of the chain dereferences it. The first mismatch ends the chain, so the
    // message names no field.
    if (layout == nullptr || s.number("screenHeight") != layout->height ||
        s.number("buttonY") != layout->buttonY || s.number("buttonLeftX") != layout->leftX ||
        s.number("buttonMiddleX") != layout->middleX ||
        s.number("buttonRightX") != layout->rightX || s.number("dialogOkX") != layout->okX ||
        s.number("dialogCancelX") != layout->cancelX ||
        s.number("buttonWidth") != soakButtonWidth ||
        s.number("buttonHeight") != soakButtonHeight) {
        bad.push_back("the screen layout is not the one the script aims at");
    }

    // Folders: the run never leaves the pictures it was given.
    const std::string grid = s.text("gridFolder");
    const std::string browsed = s.text("browsedFolder");
    for (const std::string& folder : {grid, browsed}) {
        if (!startsWith(folder, soakPicturesDevicePath))
            bad.push_back("outside the soak's pictures: " + folder);
    }
    const long long count = s.number("pictureCount");
    const long long folders = s.number("folderCount");
    if (count < 0) bad.push_back("pictureCount " + std::to_string(count));
    if (folders < 0) bad.push_back("folderCount " + std::to_string(folders));
    const SoakFolder* gridBefore = folderOf(*check.before, grid);
    const SoakFolder* gridAfter = folderOf(*check.after, grid);
    if (gridBefore == nullptr || gridAfter == nullptr) {
        bad.push_back("unknown grid folder " + grid);
    } else if (count < static_cast<long long>(gridAfter->pictures.size()) ||
               count > static_cast<long long>(gridBefore->pictures.size())) {
        bad.push_back("pictureCount " + std::to_string(count) + " for " + grid + ", which held " +
                      std::to_string(gridBefore->pictures.size()) + " and ends with " +
                      std::to_string(gridAfter->pictures.size()));
    }
    if (ui == 0) {
        const SoakFolder* list = folderOf(*check.before, browsed);
        // The count is one above the number of subfolders, so a folder with 3 of them must report
        // 4.
        if (list == nullptr || folders != 1 + list->subfolders)
            bad.push_back("folderCount " + std::to_string(folders) + " for " + browsed);
    }

    // The list's scroll position.
    const long long offset = s.number("listOffset");
    const long long minOffset = s.number("listMinOffset");
    if (minOffset > 0) bad.push_back("listMinOffset " + std::to_string(minOffset));
    if (ui == 0 || ui == 1) {
        const long long dragMin = s.number("listDragMinOffset");
        const long long dragMax = s.number("listDragMaxOffset");
        const std::string where = "listOffset " + std::to_string(offset) + " with listMinOffset " +
                                  std::to_string(minOffset);
        // Every mover keeps the list within the drag limits, and a list that fits does not
        // move. (It may rest beyond an end, by a key step or when a tap opened a picture
        // while it was pulled, until the next finger brings it back.)
        if (minOffset == 0 && offset != 0) bad.push_back(where + " (the list fits)");
        if (minOffset < 0 && (offset < dragMin || offset > dragMax))
            bad.push_back(where + " beyond the drag limits " + std::to_string(dragMin) + ".." +
                          std::to_string(dragMax));
    }

    // The viewer: a picture of the grid folder at its place in the list.
    if (viewing) {
        const long long index = s.number("shownIndex");
        const std::string path = s.text("shownPath");
        if (count < 1 || index < 0 || index >= count)
            bad.push_back("shownIndex " + std::to_string(index) + " of " + std::to_string(count));
        const size_t cut = path.rfind('\\');
        const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        // The picture is looked up in the folder as it was before the run, since it may have been
        // deleted after this report was written. A path without a backslash is never listed.
        const bool listed = gridBefore != nullptr && cut != std::string::npos &&
                            path.substr(0, cut) == grid &&
                            std::any_of(gridBefore->pictures.begin(), gridBefore->pictures.end(),
                                        [&](const SoakPicture& p) { return p.name == name; });
        if (!listed) {
            bad.push_back("shownPath \"" + path + "\" is no picture of " + grid);
        } else if (gridAfter != nullptr) {
            const bool byTime = s.number("sortByTime") != 0;
            const bool ascending = s.number("sortAscending") != 0;
            // Pictures that survived the run are surely before the shown one, and deleted ones may
            // have been. With a, b, c, d before and c, d after, c in ascending name order may
            // stand at index 0 to 2.
            const long long least = picturesBefore(*gridAfter, name, byTime, ascending);
            const long long most = picturesBefore(*gridBefore, name, byTime, ascending);
            if (index < least || index > most)
                bad.push_back("shownIndex " + std::to_string(index) + " for " + name +
                              ", which has " + std::to_string(least) + " to " +
                              std::to_string(most) + " pictures before it");
        }
    }

    // The slots: a permutation, each holding a picture no larger than the screen or nothing.
    std::vector<long long> order = s.numbers("slotOrder");
    std::vector<long long> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Comparing the sorted copy with 0, 1, 2 catches a wrong length, a repeated slot and a number
    // out of range in one test.
    if (sorted != std::vector<long long>{0, 1, 2}) bad.push_back("slotOrder is no permutation");
    const std::vector<long long> sizes = s.numbers("slotSizes");
    // Width and height are both held to the longer side of the frame, so with a 240 x 320 frame a
    // slot of 320 x 240 passes.
    const long long largest = std::max(s.number("frameWidth"), s.number("frameHeight"));
    if (sizes.size() != 6) {
        bad.push_back("slotSizes has " + std::to_string(sizes.size()) + " numbers");
    } else {
        for (int i = 0; i < 3; ++i) {
            // The numbers come in pairs, slot 2 using entries 4 and 5, which is why exactly six
            // are required above. An empty slot is 0 x 0; a single zero side is an error.
            const long long w = sizes[2 * i], h = sizes[2 * i + 1];
            if (w < 0 || h < 0 || w > largest || h > largest || (w == 0) != (h == 0))
                bad.push_back("slot " + std::to_string(i) + " is " + std::to_string(w) + " x " +
                              std::to_string(h));
        }
    }

    // The plain viewer shows the picture unmoved (the exports crop it by the offsets).
    if (ui == 2 && (s.number("panX") != 0 || s.number("panY") != 0))
        bad.push_back("the viewer is panned by " + s.text("panX") + ", " + s.text("panY"));
    // The zoom: a size, and the picture inside its pan limits.
    if (ui == 3) {
        if (s.number("zoomWidth") <= 0 || s.number("zoomHeight") <= 0)
            bad.push_back("Zoom without a zoom size");
        const char* axes[2][2] = {{"panX", "minPanX"}, {"panY", "minPanY"}};
        for (const auto& axis : axes) {
            const long long pan = s.number(axis[0]), limit = s.number(axis[1]);
            // A positive limit pins the picture, so limit 20 allows only pan 20. Otherwise the pan
            // lies between the limit and 0: limit -100 allows -100 to 0, and limit 0 allows only
            // 0.
            const bool held = limit > 0 ? pan == limit : limit <= pan && pan <= 0;
            if (!held)
                bad.push_back(std::string(axis[0]) + " " + std::to_string(pan) + " with " +
                              axis[1] + " " + std::to_string(limit));
        }
    }

    // The bars fade in steps of 5 (top) and 8 (bottom) and, at rest, have arrived; a menu
    // that slides closed has arrived too.
    const long long topFade = s.number("topBarFade"), bottomFade = s.number("bottomBarFade");
    if (topFade < 0 || topFade > 15 || topFade % 5 != 0)
        bad.push_back("topBarFade " + std::to_string(topFade));
    if (bottomFade < 0 || bottomFade > 24 || bottomFade % 8 != 0)
        bad.push_back("bottomBarFade " + std::to_string(bottomFade));
    // While things still move, any step of a fade is fine; at rest only the end values are. The
    // bottom bar is judged only with no overlay and no open menu, and a menu overlay without
    // menuOpen, accepted earlier as still sliding, is now an error.
    if (settled) {
        if (topFade != (s.number("barsShown") ? 15 : 0))
            bad.push_back("topBarFade " + std::to_string(topFade) + " at rest");
        if (!menuOpen && overlay == 0 && bottomFade != (s.number("barsVisible") ? 24 : 0))
            bad.push_back("bottomBarFade " + std::to_string(bottomFade) + " at rest");
        if (!menuOpen && (overlay == 5 || overlay == 6))
            bad.push_back("a closing menu has not arrived");
    }

    // Levels and codes.
    const long long bars = s.number("signalBars");
    if (bars < 0 || bars > 15) bad.push_back("signalBars " + std::to_string(bars));
    for (const char* angle : {"pictureAngle", "displayAngle"}) {
        const long long v = s.number(angle);
        // The accepted codes are 0, 1, 2 and 4, so 3 is an error although it lies within the
        // range.
        if (v != 0 && v != 1 && v != 2 && v != 4)
            bad.push_back(std::string(angle) + " " + std::to_string(v));
    }
    return bad;
}
