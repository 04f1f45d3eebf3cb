/*
 * Finds the program's folder, loads the skin pictures from its gfx folder and derives from them
 * the button and menu entry sizes and the menu background. The order in loadSkin matters: the
 * folder comes before the file paths, and the pictures come before the sizes taken from them. The
 * first signal reading and the message to the lock-screen window are also done there, once per
 * load.
 */
#include "status/skin.h"

#include "app/window_proc.h"

#include "app/layout_metrics.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "library/thumbnail_worker.h"
#include "platform/program_file.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "status/loaded_pictures.h"
#include "status/phone_state.h"

char16_t programFolder[MAX_PATH];

Image barSkin;
Image backgroundSkin;
Image buttonSkin;
Image subfolderMark;
Image menuEntrySkin;
Image systemIcons;
Image menuBackground;
Image creditImage;

Brush shadeBrush;
Brush signalBrush;

uint8_t topBarFade = 0;

namespace {

// The program's folder: its own path cut at the last backslash.
void findProgramFolder() {
    // Zero-filled, so that a failed path query leaves an empty string and so an empty folder.
    char16_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // For "\Program Files\ZAZ\a.exe" the last backslash is at 18, which leaves "\Program
    // Files\ZAZ". Without a backslash the cut stays 0 and the folder is empty.
    int cut = 0;
    for (int i = 0; path[i] != 0; ++i)
        if (path[i] == u'\\') cut = i;
    path[cut] = 0;
    wideCopy(programFolder, MAX_PATH, path);
}

} // namespace

void loadSkin() {
    if (debugOn) logMessage(u"Start loading gfx");
    findProgramFolder();
    creditImage.renderText(frameBuffer, 12 * pixelScale, 400, 0xFFFFFF, u" zaz v0.40 by Dizez", 0,
                           0, 0, 0, 0);

    // The skin files at their own size; a missing one leaves its picture empty.
    const struct {
        const char16_t* name;
        Image* image;
    } files[] = {
        {u"gfx\\sttopbar.png", &barSkin},        {u"gfx\\stbg.png", &backgroundSkin},
        {u"gfx\\stbutton.png", &buttonSkin},     {u"gfx\\subbutton.png", &subfolderMark},
        {u"gfx\\stbuttonL.png", &menuEntrySkin}, {u"gfx\\system.png", &systemIcons},
    };
    char16_t path[MAX_PATH];
    for (const auto& file : files) {
        formatWide(path, MAX_PATH, u"%s\\%s", programFolder, file.name);
        file.image->load(frameBuffer, path, 0, 0, 0, false);
    }
    // The faces lie side by side in one picture, three for a button and two for a menu entry, so a
    // single face is that fraction of the width.
    buttonWidth = buttonSkin.width / 3;
    buttonHeight = buttonSkin.height;
    menuEntryWidth = menuEntrySkin.width / 2;
    menuEntryHeight = menuEntrySkin.height;

    shadeBrush.setColour(0);
    signalBrush.setColour(rgb565(230, 230, 230));

    DWORD signal = 0;
    RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Signal Strength Raw", &signal);
    // Only the low byte counts: a raw value of 85 gives 5 bars. The zero set above stands if the
    // read stores nothing.
    signalBars = static_cast<uint8_t>((signal & 0xFF) / 17);

    tellLockScreenWindow(mainWindow);

    // Wide enough for both orientations, high enough for the tallest menu (frame pixels: the
    // entry height is logical, so doubled screens get a background twice as high).
    const int backgroundWidth = frameWidth > frameHeight ? frameWidth : frameHeight;
    // Uses menuEntryHeight, so it must follow the sizes above: an entry height of 30 gives 6 * 30
    // + 39 = 219 rows, or 438 when doubled.
    menuBackground.scaleFrom(barSkin, backgroundWidth, pixelScale * (6 * menuEntryHeight + 39));
    viewerSlots[0].create(frameBuffer, 0, 0, 0, true);
    viewerSlots[1].copyFrom(viewerSlots[0], 0, 0, 0, 0, 0);
    viewerSlots[2].copyFrom(viewerSlots[0], 0, 0, 0, 0, 0);
    thumbnailImage.create(frameBuffer, thumbWidth, thumbHeight, 0, true);

    if (debugOn) logMessage(u"gfx loaded (z=%d)", maxZoomLevel);
}

// Posting does not wait for the other program to handle the message, so a busy lock screen cannot
// hold up the start.
void tellLockScreenWindow(HWND window) {
    const WPARAM handle = reinterpret_cast<WPARAM>(window);
    if (HWND divedi = FindWindowW(u"Divedi", u"Divedi")) PostMessageW(divedi, 32804, handle, 0);
    if (HWND divedi = FindWindowW(u"Divedi", u"Divedi")) PostMessageW(divedi, 32818, handle, 0);
}

void resetSkin() {
    programFolder[0] = 0;
    for (Image* image : {&barSkin, &backgroundSkin, &buttonSkin, &subfolderMark, &menuEntrySkin,
                         &systemIcons, &menuBackground, &creditImage})
        image->clear(true);
    shadeBrush.setColour(0);
    signalBrush.setColour(0);
    topBarFade = 0;
}
