#include <gtest/gtest.h>

#include <vector>

#include "app/layout_metrics.h"
#include "app/ui_state.h"
#include "bar_screen.h"
#include "config/language.h"
#include "config/settings.h"
#include "display/frame_buffer.h"
#include "raster/colour.h"
#include "status/bar_inputs.h"
#include "status/button_bar.h"
#include "status/skin.h"

namespace {

constexpr uint16_t face0 = rgb565(200, 200, 200);
constexpr uint16_t face1 = rgb565(40, 120, 220);
constexpr uint16_t face2 = rgb565(120, 200, 120);
constexpr uint16_t entry0 = rgb565(210, 180, 140);
constexpr uint16_t entry1 = rgb565(20, 60, 120);
constexpr uint16_t barColour = rgb565(16, 24, 40);
constexpr uint16_t okColour = rgb565(250, 10, 10);
constexpr uint16_t cancelColour = rgb565(10, 250, 10);
constexpr uint16_t textColour = rgb565(250, 250, 250);
constexpr uint16_t questionColour = rgb565(250, 250, 0);

// A strip of faces side by side, each of one colour; the strip's top-left pixel is the key.
void faceStrip(Image& image, int faceWidth, int height, std::vector<uint16_t> colours) {
    FrameBuffer none;
    const int w = faceWidth * static_cast<int>(colours.size());
    image.create(none, w, height, 0, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) image.pixels[y * w + x] = colours[x / faceWidth];
    image.pixels[0] = skinKey;
}

// Plain-coloured skin and labels, and the layout made from them.
void syntheticSkin() {
    faceStrip(buttonSkin, 70, 40, {face0, face1, face2});
    faceStrip(menuEntrySkin, 220, 30, {entry0, entry1});
    buttonWidth = 70;
    buttonHeight = 40;
    menuEntryWidth = 220;
    menuEntryHeight = 30;
    FrameBuffer none;
    menuBackground.create(none, 320 * pixelScale, 6 * 30 + 39, 0, false);
    for (int i = 0; i < menuBackground.width * menuBackground.height; ++i)
        menuBackground.pixels[i] = barColour;
    const int s = pixelScale;
    solidPicture(okImage, 20 * s, 15 * s, okColour);
    solidPicture(cancelImage, 44 * s, 15 * s, cancelColour);
    solidPicture(quitImage, 28 * s, 15 * s, okColour);
    solidPicture(ellipsisImage, 14 * s, 15 * s, textColour);
    solidPicture(portraitImage, 50 * s, 15 * s, textColour);
    solidPicture(landscapeImage, 60 * s, 15 * s, textColour);
    solidPicture(dialogTextImage, 100 * s, 15 * s, textColour);
    solidPicture(questionImage, 10 * s, 15 * s, questionColour);
    computeLayout();
}

// Every pixel but the first (the key) of a w x h block at frame (x, y) has colour c.
bool block(const BarScreen& screen, int x, int y, int w, int h, uint16_t c) {
    if (screen.at(x, y) == c) return false;
    return screen.all(x + 1, y, x + w, y + 1, c) && screen.all(x, y + 1, x + w, y + h, c);
}

struct MenuCase {
    bool doubled;
    std::vector<int> tops;
};

} // namespace

class ButtonBar : public ::testing::Test {
  protected:
    ButtonBar() : screen(240, 320, 240, 320) {}
    void SetUp() override {
        ASSERT_TRUE(screen.opened());
        resetLanguage();
        syntheticSkin();
    }
    void TearDown() override { resetLanguage(); }
    BarScreen screen;
};

// With the bars hidden and faded out, a confirmation bar still shows its buttons, labels and
// question: they keep their own opacities while the background is invisible.
TEST_F(ButtonBar, ConfirmationShowsThroughFadedOutBars) {
    barsVisible = false;
    bottomBarFade = 0;
    overlayState = ConfirmQuit;
    ASSERT_EQ(menuTop, 270);
    drawBottomBar();
    // Faces at 25/32 (above their labels, which start 12 rows down), the key pixel left out.
    const uint16_t faceOnScreen = mixColour(face0, screenColour, 25);
    EXPECT_EQ(screen.at(30, 276), screenColour);
    EXPECT_TRUE(screen.all(31, 276, 100, 277, faceOnScreen));
    EXPECT_TRUE(screen.all(30, 277, 100, 288, faceOnScreen));
    EXPECT_TRUE(screen.all(30, 303, 100, 316, faceOnScreen));
    EXPECT_EQ(screen.at(100, 290), screenColour);
    EXPECT_TRUE(block(screen, okLabelX, okLabelY, 20, 15, okColour));
    EXPECT_EQ(okLabelX, 30 + (70 - 20) / 2);
    EXPECT_EQ(okLabelY, 276 + (40 - 15) / 2);
    EXPECT_TRUE(screen.all(140, 277, 210, 288, faceOnScreen));
    EXPECT_TRUE(block(screen, cancelLabelX, cancelLabelY, 44, 15, cancelColour));
    EXPECT_EQ(cancelLabelX, 140 + (70 - 44) / 2);
    // The question centred above the buttons: (240 - 100 - 10) / 2 = 65, at barTop - 15.
    EXPECT_TRUE(block(screen, 65, 255, 100, 15, textColour));
    EXPECT_TRUE(block(screen, 165, 255, 10, 15, questionColour));
    EXPECT_EQ(screen.at(64, 260), screenColour);
    EXPECT_TRUE(screen.all(0, 250, 30, 276, screenColour)) << "the background is faded out";
    EXPECT_EQ(bottomBarFade, 0);

    // Held: the pressed face and no label.
    okPressed = true;
    screen.paint(screenColour);
    drawBottomBar();
    EXPECT_TRUE(screen.all(31, 277, 100, 316, mixColour(face1, screenColour, 25)));
}

TEST_F(ButtonBar, MainBarFadesInAndOutWithItsButtons) {
    uiState = Viewer;
    barsVisible = true;
    bottomBarFade = 0;
    std::vector<int> fades;
    for (int i = 0; i < 4; ++i) {
        drawBottomBar();
        fades.push_back(bottomBarFade);
    }
    screen.paint(screenColour);
    drawBottomBar();
    const uint16_t under = mixColour(barColour, screenColour, 24);
    EXPECT_EQ(screen.at(5, 271), under);
    EXPECT_TRUE(screen.all(11, 277, 80, 316, mixColour(face2, under, 24))) << "back face";
    EXPECT_TRUE(screen.all(86, 277, 155, 280, mixColour(face0, under, 24)));
    EXPECT_TRUE(block(screen, menuLabelX, menuLabelY, 14, 15,
                      mixColour(textColour, mixColour(face0, under, 24), 24)));
    EXPECT_TRUE(block(screen, quitLabelX, quitLabelY, 28, 15,
                      mixColour(okColour, mixColour(face0, under, 24), 24)));

    leftButtonPressed = middleButtonPressed = true;
    screen.paint(screenColour);
    drawBottomBar();
    EXPECT_TRUE(screen.all(11, 277, 80, 316, mixColour(face1, under, 24)));
    EXPECT_TRUE(screen.all(86, 277, 155, 316, mixColour(face1, under, 24))) << "no ellipsis";

    barsVisible = false;
    for (int i = 0; i < 4; ++i) {
        drawBottomBar();
        fades.push_back(bottomBarFade);
    }
    EXPECT_EQ(fades, (std::vector<int>{8, 16, 24, 24, 16, 8, 0, 0}));
}

// The picture's name sits centred at the bottom; a name wider than the screen shows its end.
TEST_F(ButtonBar, PictureNamePlacement) {
    uiState = Zoom;
    bottomBarFade = 24;
    buttonSkin.clear(true);
    menuBackground.clear(true);
    constexpr uint16_t name = rgb565(255, 128, 0), end = rgb565(0, 128, 255);
    for (int width : {100, 300}) {
        SCOPED_TRACE(width);
        solidPicture(pictureNameImage, width, 12, name);
        for (int y = 0; y < 12; ++y) pictureNameImage.pixels[y * width + width - 1] = end;
        screen.paint(screenColour);
        drawBottomBar();
        const int x = width < 240 ? 70 : 240 - width; // (240 - width) / 2, else the end shows
        const int first = std::max(x, 0);
        EXPECT_EQ(screen.at(first + 1, 319), mixColour(name, screenColour, 24));
        EXPECT_EQ(screen.at(first + 1, 308), mixColour(name, screenColour, 24));
        EXPECT_EQ(screen.at(first + 1, 307), screenColour) << "its top at 320 - 12";
        EXPECT_EQ(screen.at(x + width - 1, 319), mixColour(end, screenColour, 24));
        if (x > 0) {
            EXPECT_EQ(screen.at(x - 1, 319), screenColour);
            EXPECT_EQ(screen.at(x + width, 319), screenColour);
        }
    }
}

TEST_F(ButtonBar, ChoiceBarLabelsAndPictureName) {
    overlayState = ChooseZaveWallpaper;
    barsVisible = false;
    bottomBarFade = 0;
    uiState = Viewer;
    drawBottomBar();
    // The portrait label keeps full opacity, the others fade with the bar.
    EXPECT_TRUE(block(screen, portraitLabelX, portraitLabelY, 50, 15, textColour));
    EXPECT_TRUE(screen.all(landscapeLabelX + 1, landscapeLabelY + 1, landscapeLabelX + 60,
                           landscapeLabelY + 15, screenColour));
    EXPECT_TRUE(block(screen, 65, 255, 100, 15, textColour)) << "the question";
    EXPECT_EQ(choiceCancelLabelX, 160 + (70 - 44) / 2);
}

// The menu slides from the bar's top to where it rests, 60 pixels a frame with 30-pixel
// entries, drawing each frame where it is before it moves.
TEST_F(ButtonBar, PopupMenuOpensInStepsOfTwoEntries) {
    uiState = Grid;
    overlayState = FolderMenu;
    menuOpen = true;
    menuTop = menuRestTop;
    preparePopupMenu();
    EXPECT_EQ(menuEntryCount, 4);
    EXPECT_EQ(menuOpenTop, 138);
    for (int i = 0; i < 4; ++i) ASSERT_GT(menuLabels[i].width, 0);
    std::vector<int> tops;
    for (int i = 0; i < 4; ++i) {
        screen.paint(screenColour);
        const int top = menuTop;
        drawBottomBar();
        tops.push_back(menuTop);
        const uint16_t under = mixColour(barColour, screenColour, 25);
        EXPECT_EQ(screen.at(5, top), under);
        // Entry faces at x 10, from top + 4, 34 apart.
        for (int k = 0; k < 4 && top + 4 + 34 * k < 320; ++k) {
            EXPECT_EQ(screen.at(11, top + 4 + 34 * k), mixColour(entry0, under, 25)) << k;
            if (top + 34 * k + 2 < 320) {
                EXPECT_EQ(screen.at(11, top + 34 * k + 2), under);
            }
        }
    }
    EXPECT_EQ(tops, (std::vector<int>{210, 150, 138, 138}));
    EXPECT_EQ(bottomBarFade, 0) << "the menu leaves the fade alone";
    // The cancel entry 6 pixels below the last one.
    EXPECT_EQ(screen.at(11, 138 + 4 + 4 * 34 + 6),
              mixColour(entry0, mixColour(barColour, screenColour, 25), 25));
    EXPECT_EQ(screen.at(11, 138 + 4 + 4 * 34 + 5), mixColour(barColour, screenColour, 25));
}

TEST_F(ButtonBar, PictureMenuCountsItsContactEntry) {
    overlayState = PictureMenu;
    contactEntryAllowed = true;
    preparePopupMenu();
    EXPECT_EQ(menuEntryCount, 5);
    EXPECT_EQ(menuOpenTop, 320 - 6 * 34 - 12);
    contactEntryAllowed = false;
    preparePopupMenu();
    EXPECT_EQ(menuEntryCount, 4);
    overlayState = ConfirmDelete;
    preparePopupMenu();
    EXPECT_EQ(menuEntryCount, 4) << "other states keep labels and count";
}

// Sort entries: the active order carries its direction; the other is plain.
TEST_F(ButtonBar, SortEntriesShowTheActiveDirection) {
    auto same = [](const Image& a, const char16_t* text) {
        Image b;
        b.renderText(frameBuffer, fontHeight, 400, 0x0A0A0A, text, 0, 0, 0, 0, 0xC8C8C8);
        return a.width == b.width && a.height == b.height &&
               std::equal(a.pixels, a.pixels + a.width * a.height, b.pixels);
    };
    struct Case {
        bool byTime, ascending;
        const char16_t *name, *time;
    } cases[] = {
        {false, true, u"Sort by Name  \u25B2", u"Sort by Time"},
        {false, false, u"Sort by Name  \u25BC", u"Sort by Time"},
        {true, true, u"Sort by Name", u"Sort by Time  \u25B2"},
        {true, false, u"Sort by Name", u"Sort by Time  \u25BC"},
    };
    for (const Case& c : cases) {
        sortByTime = c.byTime;
        sortAscending = c.ascending;
        renderSortMenuTexts();
        EXPECT_TRUE(same(menuLabels[1], c.name));
        EXPECT_TRUE(same(menuLabels[2], c.time));
    }
    sortByTime = false;
    sortAscending = true;
}

// A closing menu that lands exactly on the bar's top ends the menu, in both variants.
TEST(ButtonBarClosing, LandingOnTheRestingTopEndsTheMenu) {
    const MenuCase cases[] = {{false, {210, 270}}, {true, {180, 210, 240, 270}}};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.doubled);
        BarScreen screen(c.doubled ? 480 : 240, c.doubled ? 640 : 320, 240, 320);
        ASSERT_TRUE(screen.opened());
        ASSERT_EQ(pixelDoubling, c.doubled);
        syntheticSkin();
        overlayState = PictureMenu;
        menuOpen = false;
        menuTop = 150;
        menuOpenTop = 104;
        menuEntryCount = 4;
        std::vector<int> tops;
        for (size_t i = 0; i < c.tops.size(); ++i) {
            EXPECT_EQ(overlayState, PictureMenu);
            drawBottomBar();
            tops.push_back(menuTop);
        }
        EXPECT_EQ(tops, c.tops);
        EXPECT_EQ(overlayState, None);
    }
}

// Pixel doubling: faces doubled at twice their logical positions, texts at frame positions.
TEST(ButtonBarDoubled, PlacedAtTheDoubledPositions) {
    BarScreen screen(480, 640, 240, 320);
    ASSERT_TRUE(screen.opened());
    ASSERT_TRUE(pixelDoubling);
    syntheticSkin();
    barsVisible = false;
    bottomBarFade = 0;
    overlayState = ConfirmDelete;
    drawBottomBar();
    const uint16_t face = mixColour(face0, screenColour, 25);
    // OK face 140 x 80 at (60, 552), its key block of 2 x 2 left out.
    EXPECT_TRUE(screen.all(62, 552, 200, 577, face)); // above the label
    EXPECT_TRUE(screen.all(60, 554, 62, 632, face));
    EXPECT_TRUE(screen.all(60, 607, 200, 632, face));
    EXPECT_EQ(screen.at(61, 553), screenColour);
    EXPECT_EQ(screen.at(200, 600), screenColour);
    EXPECT_TRUE(screen.all(282, 552, 420, 577, face)) << "Cancel at 2 x 140";
    EXPECT_EQ(okLabelX, 60 + (140 - 40) / 2);
    EXPECT_EQ(okLabelY, 552 + (80 - 30) / 2);
    EXPECT_TRUE(block(screen, okLabelX, okLabelY, 40, 30, okColour));
    // The question at y = 2 x (270 - 15), x = (480 - 200 - 20) / 2.
    EXPECT_TRUE(block(screen, 130, 510, 200, 30, textColour));
    EXPECT_TRUE(block(screen, 330, 510, 20, 30, questionColour));

    // The menu: faces doubled at the logical centre, labels at frame positions.
    screen.paint(screenColour);
    overlayState = FolderMenu;
    menuOpen = true;
    menuTop = 150;
    menuOpenTop = 138;
    menuEntryCount = 1;
    solidPicture(menuLabels[0], 80, 30, textColour);
    drawBottomBar();
    const uint16_t under = mixColour(barColour, screenColour, 25);
    EXPECT_EQ(screen.at(0, 300), under) << "background at 2 x menuTop";
    EXPECT_EQ(screen.at(0, 299), screenColour);
    EXPECT_TRUE(screen.all(22, 308, 460, 323, mixColour(entry0, under, 25)));
    EXPECT_TRUE(block(screen, 200, 308 + (60 - 30) / 2, 80, 30, textColour));
    EXPECT_EQ(screen.at(21, 340), mixColour(entry0, under, 25));
    EXPECT_EQ(screen.at(19, 340), under);
    EXPECT_EQ(menuTop, 138) << "moves one entry height: 150 - 30, held at the resting top";
}
