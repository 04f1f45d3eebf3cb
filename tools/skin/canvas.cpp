/*
 * Shapes and paints here are closures over copies of their arguments, so they can be nested freely
 * and outlive the call that built them. Nothing is rasterised until Canvas::draw evaluates both at
 * each pixel centre, turns the shape's distance into coverage and blends the paint over a
 * premultiplied float buffer. Later draws therefore cover earlier ones. writePng divides the alpha
 * back out, rounds to bytes and hands the rows to libpng.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <png.h>

namespace {
constexpr float pi = 3.14159265358979f;

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}
} // namespace

Colour rgb(unsigned hex, float alpha) {
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
            alpha};
}

// t is not clamped here: 0 gives a, 1 gives b, and callers keep it between them.
Colour mixColours(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// Measures to an inner box shrunk by radius, then takes radius off again, which rounds the
// corners. For (0, 0, 10, 10, 2) the half size hx is 3; the point (12, 5) has qx 4 and qy -3, so
// the result is 4 - 2 = 2.
Shape roundedRect(float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    return [=](float x, float y) {
        const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // The first term counts only outside the inner box and the second only within it, so one
        // of them is zero.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Shape segment(float ax, float ay, float bx, float by, float width) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        const float len2 = dx * dx + dy * dy;
        // Clamping the projection to the segment's ends makes them round. A segment of no length
        // takes t = 0 and becomes a dot, without dividing by zero.
        const float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0f;
        return std::hypot(px - dx * t, py - dy * t) - width / 2;
    };
}

Shape polygon(std::vector<std::pair<float, float>> corners) {
    return [corners](float x, float y) {
        float best = 1e9f;
        bool inside = false;
        const size_t n = corners.size();
        // j trails i and starts at the last corner, so the closing edge is included. Without
        // corners the loop is skipped and the large distance leaves nothing to draw.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [xi, yi] = corners[i];
            const auto [xj, yj] = corners[j];
            const float dx = xj - xi, dy = yj - yi;
            const float len2 = dx * dx + dy * dy;
            const float t = len2 > 0 ? clamp01(((x - xi) * dx + (y - yi) * dy) / len2) : 0.0f;
            best = std::min(best, std::hypot(x - xi - dx * t, y - yi - dy * t));
            // Even-odd crossing test, which also suits concave outlines. The first condition holds
            // only for edges that straddle y, so dy is not zero in the division, and a corner
            // lying exactly on y is not counted twice.
            if ((yi > y) != (yj > y) && x < xi + (y - yi) * dx / dy) inside = !inside;
        }
        return inside ? -best : best;
    };
}

Shape arc(float cx, float cy, float radius, float width, float fromDegrees, float toDegrees) {
    const float a0 = fromDegrees * pi / 180, a1 = toDegrees * pi / 180;
    const float mid = (a0 + a1) / 2, half = (a1 - a0) / 2;
    return [=](float x, float y) {
        const float px = x - cx, py = y - cy;
        // Angles are taken from the arc's middle so that one comparison covers both ends. With
        // -180 to 0 the middle is -90; a point at 170 degrees gives 260, wrapped to -100, which is
        // past the half span of 90.
        float angle = std::atan2(py, px) - mid;
        while (angle > pi) angle -= 2 * pi;
        while (angle < -pi) angle += 2 * pi;
        if (std::fabs(angle) <= half) return std::fabs(std::hypot(px, py) - radius) - width / 2;
        // Past the ends: the distance to the nearer end point.
        const float e0x = cx + radius * std::cos(a0), e0y = cy + radius * std::sin(a0);
        const float e1x = cx + radius * std::cos(a1), e1y = cy + radius * std::sin(a1);
        return std::min(std::hypot(x - e0x, y - e0y), std::hypot(x - e1x, y - e1y)) - width / 2;
    };
}

Shape unite(Shape a, Shape b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// Negating b swaps its inside and outside, so this is the intersection of a with everything
// outside b.
Shape subtract(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Shape intersect(Shape a, Shape b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Shape outline(Shape s, float width) {
    return [=](float x, float y) {
        const float d = s(x, y);
        // Inside only where -width <= d <= 0. With width 3, d = -1 gives -1 (in the band) and d =
        // -4 gives 1 (in the hollow middle).
        return std::max(d, -d - width);
    };
}

Paint solid(const Colour& c) {
    return [=](float, float) { return c; };
}

// Needs at least two stops and y0 different from y1. With four stops from 0 to 30, y = 15 gives t
// = 1.5, halfway between stops 1 and 2.
Paint vertical(float y0, float y1, std::vector<Colour> stops) {
    return [=](float, float y) {
        const float t = clamp01((y - y0) / (y1 - y0)) * static_cast<float>(stops.size() - 1);
        // At y1 the index would be the last stop, which has no successor; the cap keeps the pair
        // valid and the fraction becomes 1.
        const size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
        return mixColours(stops[i], stops[i + 1], t - static_cast<float>(i));
    };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0.0f) {}

void Canvas::draw(const Shape& shape, const Paint& paint, float dx, float dy) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float px = x + 0.5f - dx, py = y + 0.5f - dy;
            // The edge is spread over one pixel: a distance of -0.5 or less is full coverage, 0 is
            // half, 0.2 is 0.3, and 0.5 or more is none.
            const float coverage = clamp01(0.5f - shape(px, py));
            if (coverage <= 0) continue;
            const Colour c = paint(px, py);
            const float a = c.a * coverage;
            float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
            // Source-over blending: the paint's colour is multiplied by its alpha here because the
            // buffer is premultiplied.
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

// x1 and y1 are exclusive and the rectangle is clipped to the canvas. A translucent colour is
// blended, not stored as it is.
void Canvas::fillPixels(int x0, int y0, int x1, int y1, const Colour& c) {
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
            float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
            p[0] = c.r * c.a + p[0] * (1 - c.a);
            p[1] = c.g * c.a + p[1] * (1 - c.a);
            p[2] = c.b * c.a + p[2] * (1 - c.a);
            p[3] = c.a + p[3] * (1 - c.a);
        }
    }
}

bool Canvas::writePng(const std::string& path, bool opaque, unsigned keyHex) const {
    const int channels = opaque ? 3 : 4;
    std::vector<unsigned char> rows(static_cast<size_t>(width_) * height_ * channels);
    auto byte = [](float v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255)); };
    for (int i = 0; i < width_ * height_; ++i) {
        const float* p = &pixels_[static_cast<size_t>(i) * 4];
        unsigned char* out = &rows[static_cast<size_t>(i) * channels];
        if (opaque) {
            out[0] = byte(p[0]), out[1] = byte(p[1]), out[2] = byte(p[2]);
            continue;
        }
        // The test is on the rounded byte, so almost transparent pixels also get the key colour
        // and the division below never meets a zero alpha.
        const unsigned char alpha = byte(p[3]);
        if (alpha == 0) {
            out[0] = (keyHex >> 16) & 0xFF, out[1] = (keyHex >> 8) & 0xFF, out[2] = keyHex & 0xFF;
        } else {
            out[0] = byte(p[0] / p[3]), out[1] = byte(p[1] / p[3]), out[2] = byte(p[2] / p[3]);
        }
        out[3] = alpha;
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later png call
    // ends in this cleanup. png and info must keep their values after this point for that to work.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y)
        png_write_row(png, &rows[static_cast<size_t>(y) * width_ * channels]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered data, so a write that fails this late still makes the result
    // false.
    return std::fclose(file) == 0;
}
