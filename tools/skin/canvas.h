// A small drawing surface for the skin pictures: RGBA in floating point, shapes given by
// signed distances (negative inside) so their edges are antialiased, and PNG output.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Colour {
    float r = 0, g = 0, b = 0, a = 1; // 0..1, not premultiplied
};

// 0xRRGGBB with an opacity.
Colour rgb(unsigned hex, float alpha = 1.0f);
Colour mixColours(const Colour& a, const Colour& b, float t);

// Signed distance of a point to a shape; negative inside.
using Shape = std::function<float(float x, float y)>;
// The colour of the paint at a point.
using Paint = std::function<Colour(float x, float y)>;

Shape roundedRect(float x0, float y0, float x1, float y1, float radius);
Shape circle(float cx, float cy, float radius);
// A stroke of the given width along a segment, with round ends.
Shape segment(float ax, float ay, float bx, float by, float width);
// A convex or concave polygon given by its corners in order.
Shape polygon(std::vector<std::pair<float, float>> corners);
// A ring of the given radius and stroke width, cut to the angles from..to (degrees, 0 along
// +x, counting clockwise on screen) with round ends.
Shape arc(float cx, float cy, float radius, float width, float fromDegrees, float toDegrees);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
// The band of a shape's outline: width wide, inside the shape's edge.
Shape outline(Shape s, float width);

Paint solid(const Colour& c);
// Colours from top to bottom between y0 and y1 through evenly spaced stops.
Paint vertical(float y0, float y1, std::vector<Colour> stops);

class Canvas {
  public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Lays paint over the canvas where the shape is, offset by (dx, dy).
    void draw(const Shape& shape, const Paint& paint, float dx = 0, float dy = 0);
    // Sets whole pixels (no antialiasing) of a rectangle.
    void fillPixels(int x0, int y0, int x1, int y1, const Colour& c);

    // Writes an 8-bit PNG: RGBA, or RGB when opaque is set (transparency dropped onto black).
    // Fully transparent pixels carry the colour key in their colour channels, so a reader
    // that ignores alpha still finds the transparent colour in the top-left pixel.
    bool writePng(const std::string& path, bool opaque, unsigned keyHex = 0xFF00FF) const;

  private:
    int width_, height_;
    std::vector<float> pixels_; // premultiplied RGBA
};
