// The interface texts: built-in English, replaceable by "lang.ini" next to the program, and
// the ready-rendered text pictures of the bar buttons and fixed messages.
#pragma once

#include <cstdint>

#include "raster/image.h"

extern Image questionImage;
extern Image okImage;
extern Image portraitImage;
extern Image landscapeImage;
extern Image cancelImage;
extern Image quitImage;
extern Image noPictureImage;
extern Image ellipsisImage;

// The texts kept as text, each in a slot of langTextRoom characters (terminator included).
enum LangTextId : uint8_t {
    NoServiceText,
    FlightModeText,
    ZaveWallpaperFolderText,
    ZaveWallpaperText,
    QuitText,
    AssignContactText,
    TodayWallpaperText,
    DeleteText,
    SendText,
    SortByTimeText,
    SortByNameText,
    RefreshText,
    langTextCount
};
constexpr uint32_t langTextRoom = 30;
extern char16_t langText[langTextCount][langTextRoom];

// Reads the first 1024 bytes of lang.ini in the program folder, fills langText and renders
// the text pictures. A missing or unreadable file gives the English texts.
void loadLanguage();

// Finds key as a plain, case-sensitive substring of text, which holds count bytes read from
// the file (count 0: nothing was read), and copies what follows it into destination, up to a
// carriage return, a NUL or the end of what was read and at most room - 1 characters, always
// terminated. Without text or without the key: the default text.
void lookupLangText(const char16_t* text, const char16_t* key, char16_t* destination,
                    const char16_t* defaultText, uint32_t count, uint32_t room);

// Every text back to its built-in English (for a fresh start in tests).
void resetLanguage();
