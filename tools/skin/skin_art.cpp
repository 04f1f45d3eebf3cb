// Our skin: a smoked-glass bar with light, softly lit buttons, a calm light-grey list
// background and white line icons for the status bar.
#include "skin_art.h"

namespace {

// The button bar's glass, darkest below the rim.
const Colour glassRim = rgb(0x7A8594);
const Colour glassTop = rgb(0x3A414C);
const Colour glassMiddle = rgb(0x1E2228);
const Colour glassBottom = rgb(0x111317);

// Faces: light grey around the labels' own background (0xC8C8C8), so label edges melt in.
const Colour faceTop = rgb(0xEEEEEE);
const Colour faceMiddle = rgb(0xCBCBCB);
const Colour faceBottom = rgb(0xAFAFAF);
const Colour faceEdge = rgb(0x5E636B);
const Colour pressedTop = rgb(0x9CCBF5);
const Colour pressedMiddle = rgb(0x4A90D9);
const Colour pressedBottom = rgb(0x2C69AE);
const Colour pressedEdge = rgb(0x1C406C);
const Colour ink = rgb(0x3A3F47);
const Colour iconWhite = rgb(0xF2F4F7);

// One skinned face in a cell of the strip at x: rim, body with a glossy upper half.
void drawFace(Canvas& canvas, float x, float width, float height, float radius, bool pressed) {
    const Colour top = pressed ? pressedTop : faceTop;
    const Colour middle = pressed ? pressedMiddle : faceMiddle;
    const Colour bottom = pressed ? pressedBottom : faceBottom;
    const Colour edge = pressed ? pressedEdge : faceEdge;
    const float x0 = x + 1.0f, x1 = x + width - 1.0f, y0 = 1.0f, y1 = height - 1.0f;
    canvas.draw(roundedRect(x0, y0, x1, y1, radius), solid(edge));
    canvas.draw(roundedRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1),
                vertical(y0, y1, {top, middle, middle, bottom}));
    // A soft highlight along the top inside the rim.
    canvas.draw(intersect(roundedRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1),
                          roundedRect(x0 + 1, y0 + 1, x1 - 1, y0 + 3, 1)),
                solid(rgb(0xFFFFFF, pressed ? 0.35f : 0.6f)));
}

} // namespace

Canvas drawBarBackground() {
    Canvas c(320, 219);
    c.draw(roundedRect(-10, 0, 330, 219, 0),
           vertical(0, 219, {glassTop, glassMiddle, glassBottom, glassBottom, glassBottom}));
    c.fillPixels(0, 0, 320, 1, glassRim);
    c.fillPixels(0, 1, 320, 2, rgb(0x4D5562));
    return c;
}

Canvas drawListBackground() {
    Canvas c(240, 16);
    // A calm, even light grey close to the texts' own background, with a slightly darker
    // edge down both sides like the rim of a card.
    c.fillPixels(0, 0, 240, 16, rgb(0xCDD0D4));
    c.fillPixels(0, 0, 2, 16, rgb(0xBCC0C5));
    c.fillPixels(238, 0, 240, 16, rgb(0xBCC0C5));
    return c;
}

// Buttons 32 high: from the bar's buttonY (44 above the screen's bottom) they end 12 above
// it, leaving the strip below them to the shown picture's name.
Canvas drawButtons() {
    Canvas c(210, 32);
    drawFace(c, 0, 70, 32, 7, false);
    drawFace(c, 70, 70, 32, 7, true);
    drawFace(c, 140, 70, 32, 7, false);
    // The back arrow on the main bar's left face.
    const float cx = 140 + 35, cy = 16;
    c.draw(unite(segment(cx - 8, cy, cx + 10, cy, 3.6f),
                 unite(segment(cx - 9, cy, cx - 2, cy - 7, 3.6f),
                       segment(cx - 9, cy, cx - 2, cy + 7, 3.6f))),
           solid(ink));
    return c;
}

Canvas drawSubfolderMark() {
    Canvas c(16, 16);
    c.draw(circle(8, 8, 7.5f), vertical(0, 16, {rgb(0x7C8A99), rgb(0x4E5B69)}));
    c.draw(unite(segment(6.3f, 4.6f, 9.8f, 8.0f, 1.9f), segment(9.8f, 8.0f, 6.3f, 11.4f, 1.9f)),
           solid(iconWhite));
    return c;
}

Canvas drawMenuEntries() {
    Canvas c(440, 30);
    drawFace(c, 0, 220, 30, 6, false);
    drawFace(c, 220, 220, 30, 6, true);
    return c;
}

Canvas drawStatusIcons() {
    Canvas c(188, statusIconHeight);
    const Paint white = solid(iconWhite);

    // 0: the battery outline, pixel-exact around the fill the status bar draws at x 3..16,
    // y 5..10 of the icon; its terminal on the right.
    c.fillPixels(2, 4, 18, 5, iconWhite);
    c.fillPixels(2, 11, 18, 12, iconWhite);
    c.fillPixels(2, 5, 3, 11, iconWhite);
    c.fillPixels(17, 5, 18, 11, iconWhite);
    c.fillPixels(18, 6, 20, 10, iconWhite);

    // The speaker of the ring modes.
    auto speaker = [](float x) {
        return unite(roundedRect(x + 2, 5.5f, x + 6, 10.5f, 0.8f),
                     polygon({{x + 5, 5.5f}, {x + 10, 2.0f}, {x + 10, 14.0f}, {x + 5, 10.5f}}));
    };
    // 1: silent (a speaker crossed out).
    {
        const float x = statusIconX[1];
        c.draw(speaker(x), white);
        c.draw(unite(segment(x + 12.5f, 5.5f, x + 17.5f, 10.5f, 1.6f),
                     segment(x + 17.5f, 5.5f, x + 12.5f, 10.5f, 1.6f)),
               white);
    }
    // 2: ringing (a speaker with sound waves).
    {
        const float x = statusIconX[2];
        c.draw(speaker(x), white);
        c.draw(arc(x + 10, 8, 3.5f, 1.5f, -50, 50), white);
        c.draw(arc(x + 10, 8, 7.0f, 1.5f, -50, 50), white);
    }
    // 3: vibrating (a phone between shaking lines).
    {
        const float x = statusIconX[3];
        c.draw(outline(roundedRect(x + 6.5f, 1.5f, x + 13.5f, 14.5f, 1.5f), 1.5f), white);
        c.draw(roundedRect(x + 8.5f, 11.5f, x + 11.5f, 12.7f, 0.5f), white);
        for (float side : {-1.0f, 1.0f}) {
            const float near = x + 10 + side * 5.0f, far = x + 10 + side * 7.5f;
            c.draw(unite(segment(near, 4.5f, far, 6.5f, 1.3f),
                         unite(segment(far, 6.5f, near, 8.5f, 1.3f),
                               segment(near, 8.5f, far, 10.5f, 1.3f))),
                   white);
        }
    }
    // 4: Bluetooth.
    {
        const float x = statusIconX[4] + 7.5f;
        c.draw(unite(segment(x, 1.5f, x, 14.5f, 1.5f),
                     unite(unite(segment(x, 1.5f, x + 3.8f, 4.8f, 1.5f),
                                 segment(x + 3.8f, 4.8f, x - 3.8f, 11.2f, 1.5f)),
                           unite(segment(x, 14.5f, x + 3.8f, 11.2f, 1.5f),
                                 segment(x + 3.8f, 11.2f, x - 3.8f, 4.8f, 1.5f)))),
               white);
    }
    // 5: Wi-Fi (a dot under three widening arcs).
    {
        const float cx = statusIconX[5] + 11.0f, cy = 14.0f;
        c.draw(circle(cx, cy - 0.6f, 1.6f), white);
        for (float r : {4.6f, 8.0f, 11.4f}) c.draw(arc(cx, cy, r, 1.7f, -135, -45), white);
    }
    // 6: a headset.
    {
        const float x = statusIconX[6];
        c.draw(arc(x + 8.5f, 9.0f, 6.0f, 1.5f, -180, 0), white);
        c.draw(roundedRect(x + 1.0f, 8.0f, x + 5.0f, 14.5f, 1.5f), white);
        c.draw(roundedRect(x + 12.0f, 8.0f, x + 16.0f, 14.5f, 1.5f), white);
    }
    // 7: a data connection (arrows up and down).
    {
        const float x = statusIconX[7];
        const float up = x + 5.5f, down = x + 12.5f;
        c.draw(unite(segment(up, 3.0f, up, 13.5f, 1.6f),
                     polygon({{up - 3.8f, 6.5f}, {up, 1.5f}, {up + 3.8f, 6.5f}})),
               white);
        c.draw(unite(segment(down, 2.5f, down, 13.0f, 1.6f),
                     polygon({{down - 3.8f, 9.5f}, {down, 14.5f}, {down + 3.8f, 9.5f}})),
               white);
    }
    return c;
}

Canvas drawNullPicture() {
    Canvas c(160, 120);
    c.fillPixels(0, 0, 160, 120, rgb(0x2B2D30));
    const Colour line = rgb(0x4A4E54);
    c.draw(outline(roundedRect(52, 36, 108, 84, 5), 3), solid(line));
    c.draw(polygon({{57, 79}, {72, 58}, {82, 70}, {89, 62}, {103, 79}}), solid(line));
    c.draw(circle(93, 49, 5), solid(line));
    return c;
}
