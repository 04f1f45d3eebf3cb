/*
 * Fills the table of interface texts and renders some of them into pictures. One table of keys
 * drives both: its English texts are copied in during static initialization, and loading walks the
 * same rows, searching lang.ini for each key with the English text as the fallback. Rows without a
 * slot pass through the shared path buffer and are kept just as pictures. Resetting brings back
 * the English table and clears the pictures.
 */
#include "config/language.h"

#include "app/layout_metrics.h"
#include "app/shared_paths.h"
#include "display/frame_buffer.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/wide_string.h"
#include "status/skin.h"

Image questionImage;
Image okImage;
Image portraitImage;
Image landscapeImage;
Image cancelImage;
Image quitImage;
Image noPictureImage;
Image ellipsisImage;

char16_t langText[langTextCount][langTextRoom];

namespace {

constexpr uint32_t listTextColour = 0x0A0A0A;
constexpr uint32_t listBackground = 0xC8C8C8;

// Copies at most room - 1 characters of src and terminates.
void copyCut(char16_t* destination, const char16_t* src, uint32_t room) {
    // Without room there is no place even for the terminator written at the end.
    if (room == 0) return;
    uint32_t n = 0;
    // One place stays reserved for the terminator: with room 10 at most 9 characters are copied,
    // and the zero lands at index 9 or earlier.
    while (n + 1 < room && src[n] != 0) {
        destination[n] = src[n];
        ++n;
    }
    destination[n] = 0;
}

void renderLabel(Image& image, const char16_t* text, int weight) {
    image.renderText(frameBuffer, fontHeight, weight, listTextColour, text, 0, 0, 0, 0,
                     listBackground);
}

} // namespace

// The first match wins. With "s_OK=Ja" followed by CR LF and the key "s_OK=", the match is at 0,
// four characters are left, and the copy stops at the CR with "Ja".
void lookupLangText(const char16_t* text, const char16_t* key, char16_t* destination,
                    const char16_t* defaultText, uint32_t count, uint32_t room) {
    if (destination == nullptr || room == 0) return;
    // The characters read; a last odd byte counts as a character whose high byte is zero.
    const size_t chars = (static_cast<size_t>(count) + 1) / 2;
    const size_t keyLength = wideLength(key);
    // An empty key would match at position 0 and copy the start of the file, so it gets the
    // default text like a missing one.
    if (text == nullptr || chars == 0 || keyLength == 0 || keyLength > chars) {
        copyCut(destination, defaultText != nullptr ? defaultText : u"", room);
        return;
    }
    // The sum is compared, not chars - keyLength, so the comparison holds without a subtraction;
    // the last position tried is the one where the key just fits.
    for (size_t at = 0; at + keyLength <= chars; ++at) {
        size_t k = 0;
        while (k < keyLength && text[at + k] == key[k]) ++k;
        if (k != keyLength) continue;
        const char16_t* value = text + at + keyLength;
        const size_t left = chars - at - keyLength;
        uint32_t n = 0;
        // A key with nothing behind it gives an empty text, not the default, because the default
        // is for a key that is not found.
        while (n + 1 < room && n < left && value[n] != 13 && value[n] != 0) {
            destination[n] = value[n];
            ++n;
        }
        destination[n] = 0;
        return;
    }
    copyCut(destination, defaultText != nullptr ? defaultText : u"", room);
}

namespace {

// One past the last slot, so it can't be mistaken for an index into langText.
constexpr uint8_t pictureOnly = langTextCount;

// The keys in the order they are looked up, with their English texts, the room of their
// destination, their slot in langText (pictureOnly: looked up into pathScratch) and the
// picture rendered from them.
struct LangEntry {
    const char16_t* key;
    const char16_t* english;
    // In characters, terminator included. An entry with a slot must not exceed langTextRoom, the
    // size of its row in langText.
    uint32_t room;
    uint8_t slot;
    // Null for a text that is needed just as text.
    Image* picture;
};

// The "=" belongs to the key: without it the plain substring search for s_ZaveWallpaper would also
// match s_ZaveWallpaperFolder.
const LangEntry langEntries[] = {
    {u"s_OK=", u"OK", 10, pictureOnly, &okImage},
    {u"s_NoService=", u"No Service", langTextRoom, NoServiceText, nullptr},
    {u"s_FlightMode=", u"Flight Mode", langTextRoom, FlightModeText, nullptr},
    {u"s_ZaveWallpaperFolder=", u"Set as Zave Wallpaper Folder", langTextRoom,
     ZaveWallpaperFolderText, nullptr},
    {u"s_Portrait=", u"Portrait", langTextRoom, pictureOnly, &portraitImage},
    {u"s_Landscape=", u"Landscape", langTextRoom, pictureOnly, &landscapeImage},
    {u"s_ZaveWallpaper=", u"Set as Zave Wallpaper", langTextRoom, ZaveWallpaperText, nullptr},
    {u"s_Cancel=", u"Cancel", langTextRoom, pictureOnly, &cancelImage},
    {u"s_Quit=", u"Quit", langTextRoom, QuitText, &quitImage},
    {u"s_AssignContact=", u"Assign to Contact", langTextRoom, AssignContactText, nullptr},
    {u"s_TodayWallpaper=", u"Set as Today Wallpaper", langTextRoom, TodayWallpaperText, nullptr},
    {u"s_NoPicture=", u"no picture here.", langTextRoom, pictureOnly, &noPictureImage},
    {u"s_Delete=", u"Delete", langTextRoom, DeleteText, nullptr},
    {u"s_Send=", u"Send...", langTextRoom, SendText, nullptr},
    {u"s_SortByTime=", u"Sort by Time", langTextRoom, SortByTimeText, nullptr},
    {u"s_SortByName=", u"Sort by Name", langTextRoom, SortByNameText, nullptr},
    {u"s_Refresh=", u"Refresh", langTextRoom, RefreshText, nullptr},
};

void englishTexts() {
    for (const LangEntry& entry : langEntries)
        if (entry.slot != pictureOnly) copyCut(langText[entry.slot], entry.english, langTextRoom);
}

// The table holds English from the start, before any file is read.
[[maybe_unused]] const bool englishFromStart = (englishTexts(), true);

} // namespace

void loadLanguage() {
    // Zeroed and twice the size read, so what was read is always followed by zeros.
    char16_t buffer[1024] = {};
    DWORD count = 0;
    char16_t path[MAX_PATH];
    formatWide(path, MAX_PATH, u"%s\\%s", programFolder, u"lang.ini");
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        // The size is in bytes, so 512 characters are read and a key further on gets its English
        // text. A failed read sets count to 0, which makes lookupLangText return the defaults, as
        // it does when the file can't be opened.
        if (!ReadFile(file, buffer, 1024, &count, nullptr)) count = 0;
    }

    questionImage.renderText(frameBuffer, fontHeight, 700, 0xFFFFFF, u" ?", 0, 0, 0, 0, 0);
    for (const LangEntry& entry : langEntries) {
        // pathScratch is overwritten by the next picture-only entry, so the label must be rendered
        // in the same pass of the loop.
        char16_t* destination = entry.slot == pictureOnly ? pathScratch : langText[entry.slot];
        lookupLangText(buffer, entry.key, destination, entry.english, count, entry.room);
        if (entry.picture != nullptr) renderLabel(*entry.picture, destination, 400);
        // The ellipsis has no key of its own; it is rendered once, when the loop passes the "no
        // picture" entry.
        if (entry.picture == &noPictureImage) renderLabel(ellipsisImage, u"...", 700);
    }

    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void resetLanguage() {
    englishTexts();
    // The pictures still show the texts they were rendered from, so they are cleared along with
    // the table; loadLanguage renders them again.
    for (Image* image : {&questionImage, &okImage, &portraitImage, &landscapeImage, &cancelImage,
                         &quitImage, &noPictureImage, &ellipsisImage})
        image->clear(true);
}
