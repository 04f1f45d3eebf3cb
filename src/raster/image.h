// The program's one raster type, Image: RGB565 pixels row by row without padding and an
// optional alpha plane of levels 0 (transparent) to 32 (opaque); the Brush that fills
// rectangles; the blit modes; and the drawing operations on them.
#pragma once

#include <cstdint>

#include "raster/colour.h"

struct FrameBuffer;
struct IImagingFactory;
struct IImage;

// How a picture without an alpha plane is drawn. Any other value draws nothing.
enum class BlitMode : uint32_t {
    Copy = 0xCC0020, // the destination takes the source pixel
    Blend = 1001,    // every pixel mixed with the destination at the given level
    Keyed = 1002,    // pixels equal to the picture's top-left pixel are left out
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t* pixels = nullptr; // null: the Image holds no picture
    uint32_t pixelBytes = 0;    // byte length of the pixel data in use
    IImagingFactory* imagingFactory = nullptr;
    uint8_t* alpha = nullptr;
    uint32_t alphaBytes = 0; // 0: no alpha plane, even while an old block is kept
    IImage* sourceImage = nullptr;

    Image() = default;
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Sizes become 0; with freeMemory the blocks are freed too. Always true.
    bool clear(bool freeMemory);
    // A width x height picture (0: the frame buffer's width or height) with every pixel byte
    // set to fillByte and, with withAlpha, a plane of level 32.
    bool create(const FrameBuffer& fb, int width, int height, int fillByte, bool withAlpha);
    // All zero: a whole copy of src. Otherwise a crop of min(src size, width x height) from
    // (srcX, srcY); rows and columns past src's edges are not copied (with fillByte 0 they keep
    // what the buffer held, else they hold the fill). Negative srcX or srcY: false.
    bool copyFrom(const Image& src, int width, int height, int srcX, int srcY, int fillByte);
    // Empty (0 x 0) with a pixel buffer that can hold other's picture.
    bool reserveFor(const Image& other);
    // Turns the picture in place: 1 a clockwise quarter, 2 a half, 4 an anticlockwise quarter;
    // any other code leaves it as it is.
    bool rotateQuarter(int orientation);

    // Decodes a picture file through the imaging service (path null: copies the frame
    // buffer's back buffer). fitMode 0: the picture's own size; 2: a thumbnail covering the
    // box; 3: fitted into the box when a side exceeds the box's shorter side. A 0 x 0 box is
    // the screen as the user sees it. keepSource keeps the decoded picture in sourceImage for
    // renderSource. False when the file cannot be opened or decoded: do not draw the Image.
    bool load(const FrameBuffer& fb, const char16_t* path, int fitMode, int boxWidth, int boxHeight,
              bool keepSource);
    // The part of source's kept picture that a viewWidth x viewHeight window shows when the
    // picture, turned by orientation (0, 1, 2, 4) and scaled to width x height, lies with its
    // top-left at (offsetX, offsetY) of the window; in the picture's own orientation.
    bool renderSource(const FrameBuffer& fb, const Image& source, int width, int height,
                      int offsetX, int offsetY, int viewWidth, int viewHeight, int orientation);
    // Writes the picture as a 24-bit BMP file, replacing any file there.
    bool saveBmp(const char16_t* path) const;

    // Draws the width x height rectangle of this picture at (srcX, srcY) (0: up to its right
    // or bottom edge) with its top-left on view pixel (x, y), clipped to the view. opacity is a
    // level 0..32 (low 8 bits used). A picture with an alpha plane is drawn by its plane
    // whatever the mode. False only when this Image holds no picture or fb has no back buffer.
    bool drawTo(FrameBuffer& fb, int x, int y, int width, int height, int srcX, int srcY,
                BlitMode mode, int opacity);
    // The same with every source pixel on a 2 x 2 block; x, y and the clipping in units of
    // half the view.
    bool drawTo2x(FrameBuffer& fb, int x, int y, int width, int height, int srcX, int srcY,
                  BlitMode mode, int opacity);
    // The same rules, drawing src into this Image's own pixels; fb is not used. False when
    // either Image holds no picture.
    bool drawImage(FrameBuffer& fb, const Image& src, int x, int y, int width, int height, int srcX,
                   int srcY, BlitMode mode, int opacity);

    // A width x height (0: src's) nearest-neighbour copy of another Image, alpha plane
    // included.
    bool scaleFrom(const Image& src, int width, int height);
    // The bounding box of another Image turned clockwise by degrees; uncovered pixels get
    // fillByte in each byte.
    bool rotateFrom(const Image& src, int degrees, int fillByte);

    // The text drawn by the system's text drawing into an opaque picture without alpha plane:
    // the given font height (the line height) and weight, textColour on background (both
    // 0x00BBGGRR), DrawTextW format flags (DT_NOPREFIX always added). boxWidth 0: as wide as
    // the text's one-line extent; otherwise laid out (boxWidth + widthAdjust) wide in a box
    // boxHeight high, and as high as the laid-out text. fb is not used. On false, width and
    // height may already hold the new size: do not draw the picture.
    bool renderText(const FrameBuffer& fb, int fontHeight, int weight, uint32_t textColour,
                    const char16_t* text, uint32_t format, int boxWidth, int boxHeight,
                    int widthAdjust, uint32_t background);

    // Makes sure the pixel buffer holds bytes (reallocating, contents kept, only when more
    // than pixelBytes are needed) and records bytes as the length in use. On failure the old
    // block is freed and the Image holds no picture.
    bool growPixels(uint32_t bytes);
    // The same for the alpha plane and alphaBytes.
    bool growAlpha(uint32_t bytes);
    bool hasAlphaPlane() const { return alphaBytes != 0 && alpha != nullptr; }
};

// Called by the destructor of an Image whose imagingFactory is set, so the imaging code can
// release what it created for it; null until the imaging code installs it.
extern void (*releaseImageImaging)(Image& image);

// A selectable fill colour.
struct Brush {
    uint32_t typeTag = brushTypeTag;
    uint16_t colour = 0;

    static constexpr uint32_t brushTypeTag = 10001;

    Brush() = default;
    bool setColour(uint16_t c);
};

// FrameBuffer::fillRect on the global frame buffer with a rectangle given in view
// coordinates of the given display orientation.
bool fillRectTurned(int x1, int y1, int x2, int y2, int alpha, int orientation);
