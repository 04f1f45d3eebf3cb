// libFuzzer target: the bytes of lang.ini loaded as at start-up, every text looked up and
// every label picture rendered from what the file says. Each text must be what a plain
// search of the first 1024 bytes gives (the first occurrence of its key, up to a carriage
// return or NUL, cut to its room), and every picture must hold the pixels it claims.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/shared_paths.h"
#include "config/language.h"
#include "platform/wide_string.h"
#include "raster/image.h"
#include "scratch_device.h"
#include "status/skin.h"

namespace {

struct Setup {
    ScratchDevice device;
    std::string host = device.program() + "/lang.ini";
    Setup() { wideCopy(programFolder, MAX_PATH, u"\\Program Files\\ZAZ"); }
};

struct Expected {
    LangTextId id;
    const char16_t* key;
    const char16_t* english;
};

const Expected kept[] = {
    {NoServiceText, u"s_NoService=", u"No Service"},
    {FlightModeText, u"s_FlightMode=", u"Flight Mode"},
    {ZaveWallpaperFolderText, u"s_ZaveWallpaperFolder=", u"Set as Zave Wallpaper Folder"},
    {ZaveWallpaperText, u"s_ZaveWallpaper=", u"Set as Zave Wallpaper"},
    {QuitText, u"s_Quit=", u"Quit"},
    {AssignContactText, u"s_AssignContact=", u"Assign to Contact"},
    {TodayWallpaperText, u"s_TodayWallpaper=", u"Set as Today Wallpaper"},
    {DeleteText, u"s_Delete=", u"Delete"},
    {SendText, u"s_Send=", u"Send..."},
    {SortByTimeText, u"s_SortByTime=", u"Sort by Time"},
    {SortByNameText, u"s_SortByName=", u"Sort by Name"},
    {RefreshText, u"s_Refresh=", u"Refresh"},
};

// The text a key gives in the characters read, by the plainest search there is.
std::u16string reference(const std::u16string& read, const std::u16string& key,
                         const std::u16string& english) {
    std::u16string value = english;
    size_t at = read.empty() ? std::u16string::npos : read.find(key);
    if (at != std::u16string::npos) {
        value.clear();
        for (size_t i = at + key.size(); i < read.size() && read[i] != 13 && read[i] != 0; ++i)
            value.push_back(read[i]);
    }
    return value.substr(0, langTextRoom - 1);
}

bool wholePicture(const Image& image) {
    if (image.width < 0 || image.height < 0) return false;
    const uint64_t bytes = static_cast<uint64_t>(image.width) * image.height * 2;
    return bytes == 0 || (image.pixels != nullptr && image.pixelBytes >= bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (!writeWholeFile(setup.host, data, size)) return 0;
    loadLanguage();

    // What the loader reads: at most 1024 bytes, little-endian characters, a last odd byte
    // with a zero high byte.
    const size_t count = size < 1024 ? size : 1024;
    std::u16string read;
    for (size_t i = 0; i < count; i += 2)
        read.push_back(static_cast<char16_t>(data[i] | (i + 1 < count ? data[i + 1] << 8 : 0)));
    for (const Expected& e : kept) {
        if (std::u16string(langText[e.id]) != reference(read, e.key, e.english)) std::abort();
    }
    for (const Image* image : {&questionImage, &okImage, &portraitImage, &landscapeImage,
                               &cancelImage, &quitImage, &noPictureImage, &ellipsisImage}) {
        if (!wholePicture(*image)) std::abort();
    }
    return 0;
}
