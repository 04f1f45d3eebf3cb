/*
 * Crops the visible part of the shown picture into workImage, saves it in the program folder and
 * starts the mail program with the saved file attached. The crop comes first because the save
 * writes workImage.
 */
#include "actions/send_mail.h"

#include "actions/crop_export.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/wide_string.h"
#include "platform/window/cursor.h"
#include "screens/viewer.h"

void sendPictureByMail() {
    if (isGifByLastCharacter(shownPicturePath())) zoomWidth = zoomHeight = 0;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (!cropShownPicture(true)) {
        reportCropFailure(GetLastError());
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    char16_t bmpName[MAX_PATH];
    char16_t jpegName[MAX_PATH];
    char16_t used[MAX_PATH];
    if (programFolderFile(bmpName, u"zyvs.bmp") && programFolderFile(jpegName, u"zyvs.jpg")) {
        const bool jpeg = saveWithJpegPreference(bmpName, jpegName, used);
        if (debugOn) logMessage(jpeg ? u"save send pic as jpg" : u"save send pic as bmp");
        char16_t commandLine[MAX_PATH + 16];
        // The quotes keep a path with spaces as one argument; the 16 extra characters cover the 10
        // of -attach, the space and the quotes.
        if (formatWide(commandLine, MAX_PATH + 16, u"-attach \"%s\"", used) >= 0) {
            PROCESS_INFORMATION process{};
            CreateProcessW(u"\\windows\\tmail.exe", commandLine, nullptr, nullptr, FALSE,
                           CREATE_NEW_CONSOLE, nullptr, nullptr, nullptr, &process);
        }
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}
