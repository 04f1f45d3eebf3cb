// The button bar at the bottom: the three main buttons, the confirmation and choice bars with
// their question, and the popup menu while it is open or moving. Faces are cut from the skin's
// strips; labels disappear while their button is held.
#include "status/button_bar.h"

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "config/language.h"
#include "display/frame_buffer.h"
#include "status/bar_inputs.h"
#include "status/skin.h"

uint8_t bottomBarFade = 0;
int menuOpenTop = 0;
int menuEntryCount = 0;
Image menuLabels[menuLabelCount];

namespace {

// Face k of the button strip at logical (x, y).
void buttonFace(int k, int x, int y, int alpha) {
    if (pixelDoubling)
        buttonSkin.drawTo2x(frameBuffer, x, y, buttonWidth, 0, k * buttonWidth, 0, BlitMode::Keyed,
                            alpha);
    else
        buttonSkin.drawTo(frameBuffer, x, y, buttonWidth, 0, k * buttonWidth, 0, BlitMode::Keyed,
                          alpha);
}

// Face k of the menu-entry strip at logical (x, y).
void entryFace(int k, int x, int y, int alpha) {
    if (pixelDoubling)
        menuEntrySkin.drawTo2x(frameBuffer, x, y, menuEntryWidth, 0, k * menuEntryWidth, 0,
                               BlitMode::Keyed, alpha);
    else
        menuEntrySkin.drawTo(frameBuffer, x, y, menuEntryWidth, 0, k * menuEntryWidth, 0,
                             BlitMode::Keyed, alpha);
}

// A text picture at frame position (x, y), drawn at alpha unless its button is held.
void label(Image& image, int x, int y, int alpha, bool pressed) {
    image.drawTo(frameBuffer, x, y, 0, 0, 0, 0, BlitMode::Keyed, pressed ? 0 : alpha);
}

// The bar's background with its top at logical y.
void background(int y, int alpha) {
    menuBackground.drawTo(frameBuffer, 0, pixelScale * y, 0, 0, 0, 0, BlitMode::Blend, alpha);
}

void question() {
    const int x = (frameWidth - dialogTextImage.width - questionImage.width) / 2;
    const int y = pixelScale * (barTop - 15);
    dialogTextImage.drawTo(frameBuffer, x, y, 0, 0, 0, 0, BlitMode::Keyed, 32);
    questionImage.drawTo(frameBuffer, x + dialogTextImage.width, y, 0, 0, 0, 0, BlitMode::Keyed,
                         32);
}

// The shown picture's name centred at the bottom; a name wider than the screen shows its end.
void pictureName() {
    int x = (frameWidth - pictureNameImage.width) / 2;
    if (x < 0) x = frameWidth - pictureNameImage.width;
    pictureNameImage.drawTo(frameBuffer, x, frameHeight - pictureNameImage.height, 0, 0, 0, 0,
                            BlitMode::Keyed, bottomBarFade);
}

bool showsPicture() {
    return uiState == Viewer || uiState == Zoom;
}

// One menu entry (face and centred label) with its top at logical y.
void menuEntry(int y, bool pressed, Image& text) {
    const int s = pixelScale;
    // Doubled, faces are placed in logical pixels, otherwise in frame pixels.
    const int faceX =
        pixelDoubling ? (screenWidth - menuEntryWidth) / 2 : (frameWidth - menuEntryWidth) / 2;
    entryFace(pressed ? 1 : 0, faceX, y, 25);
    label(text, (frameWidth - text.width) / 2, s * y + (s * menuEntryHeight - text.height) / 2, 32,
          pressed);
}

void drawPopupMenu() {
    background(menuTop, 25);
    int y = menuTop + 4;
    for (int i = 0; i < menuEntryCount && i < menuLabelCount; ++i) {
        menuEntry(y, menuEntryPressed[i], menuLabels[i]);
        y += menuEntryHeight + 4;
    }
    menuEntry(y + 6, menuCancelPressed, cancelImage);

    // Doubled, the menu covers the same logical distance in half the frame pixels' steps.
    const int step = pixelDoubling ? menuEntryHeight : 2 * menuEntryHeight;
    if (menuOpen) {
        menuTop -= step;
        if (menuTop < menuOpenTop) menuTop = menuOpenTop;
    } else {
        menuTop += step;
        if (menuTop >= menuRestTop) {
            menuTop = menuRestTop;
            overlayState = None;
        }
    }
}

} // namespace

void drawBottomBar() {
    // A menu closed before it left its rest has arrived at once, and one closed while the bars
    // were hidden still slides home: either way a closed menu always ends, where it used to be
    // left lying over the screen, taking every tap.
    const bool closing = !menuOpen && (overlayState == PictureMenu || overlayState == FolderMenu);
    if (closing && menuTop >= menuRestTop) {
        menuTop = menuRestTop;
        overlayState = None;
    }
    if (!barsVisible && bottomBarFade == 0 && !menuOpen && menuTop == menuOpenTop && !closing)
        return;
    if (menuOpen || menuTop < menuRestTop) {
        drawPopupMenu();
        return;
    }

    const int fade = bottomBarFade;
    switch (overlayState) {
    case None:
        background(barTop, fade);
        buttonFace(leftButtonPressed ? 1 : 2, buttonLeftX, buttonY, fade);
        buttonFace(middleButtonPressed ? 1 : 0, buttonMiddleX, buttonY, fade);
        label(ellipsisImage, menuLabelX, menuLabelY, fade, middleButtonPressed);
        if (showsPicture()) pictureName();
        buttonFace(rightButtonPressed ? 1 : 0, buttonRightX, buttonY, fade);
        label(quitImage, quitLabelX, quitLabelY, fade, rightButtonPressed);
        break;
    case ChooseZaveWallpaper:
    case ChooseZaveFolderWallpaper:
        background(barTop - 20, fade);
        buttonFace(leftButtonPressed ? 1 : 0, buttonLeftX, buttonY, fade);
        label(portraitImage, portraitLabelX, portraitLabelY, 32, leftButtonPressed);
        buttonFace(middleButtonPressed ? 1 : 0, buttonMiddleX, buttonY, fade);
        label(landscapeImage, landscapeLabelX, landscapeLabelY, fade, middleButtonPressed);
        buttonFace(rightButtonPressed ? 1 : 0, buttonRightX, buttonY, fade);
        label(cancelImage, choiceCancelLabelX, cancelLabelY, fade, rightButtonPressed);
        question();
        if (overlayState == ChooseZaveWallpaper) pictureName();
        break;
    case ConfirmDelete:
    case ConfirmQuit:
        background(barTop - 20, fade);
        buttonFace(okPressed ? 1 : 0, dialogOkX, buttonY, 25);
        label(okImage, okLabelX, okLabelY, 32, okPressed);
        buttonFace(cancelPressed ? 1 : 0, dialogCancelX, buttonY, 25);
        label(cancelImage, cancelLabelX, cancelLabelY, 32, cancelPressed);
        question();
        if (showsPicture()) pictureName();
        break;
    default:
        break;
    }

    if (barsVisible) {
        if (bottomBarFade != 24) bottomBarFade += 8;
    } else if (bottomBarFade != 0) {
        bottomBarFade -= 8;
    }
}

void resetButtonBar() {
    bottomBarFade = 0;
    menuOpenTop = 0;
    menuEntryCount = 0;
    for (Image& image : menuLabels) image.clear(true);
}
