// zaz-samples: draws the sample gallery, our own pictures in JPEG, PNG, GIF and BMP of several
// sizes in subfolders, into a folder (made when missing). scripts/run makes it once in an empty
// pictures folder, so a first start has something to show.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Rows run from the top down without padding, so pixel (x, y) starts at (y * width + x) * 4. In a
// picture 600 wide, (2, 1) starts at byte 2408. The writers below rely on this layout.
struct Picture {
    int width, height;
    std::vector<uint8_t> rgba; // 4 bytes a pixel
};

uint8_t clampByte(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// x and y must lie inside the picture, as nothing is checked here. The cast makes the offset a
// size_t calculation, so it does not overflow int in a large picture.
void put(Picture& p, int x, int y, double r, double g, double b, double a = 255) {
    uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    px[0] = clampByte(r);
    px[1] = clampByte(g);
    px[2] = clampByte(b);
    px[3] = clampByte(a);
}

// A landscape: a sky that darkens upwards, a sun, and rolling hills in front.
Picture landscape(int w, int h, double hue) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    // hue, from 0.1 to 0.9 in main, moves the sun from left to right as well as tinting the
    // colours. At 1600 by 1200 and 0.1 the sun is centred on (480, 420) with radius 108.
    const double sunX = w * (0.25 + 0.5 * hue), sunY = h * 0.35, sunR = h * 0.09;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            double r = 90 + 140 * fy + 60 * hue, g = 140 + 80 * fy, b = 230 - 60 * fy * hue;
            double d = std::hypot(x - sunX, y - sunY);
            if (d < sunR) {
                r = 255;
                g = 230;
                b = 120;
            } else if (d < sunR * 2.5) {
                // Falls from 1 at the sun's rim to 0 at 2.5 radii, so the halo blends into the sky
                // without an edge. With a radius of 108 it ends 270 pixels from the centre.
                double glow = 1 - (d - sunR) / (sunR * 1.5);
                r += 80 * glow;
                g += 60 * glow;
            }
            // Ridge heights as fractions of the picture's height, counted from the top. Each adds
            // a slow and a fast wave: hill1 stays within 0.53 to 0.71, hill2 within 0.68 to 0.82.
            double hill1 = 0.62 + 0.06 * std::sin(fx * 7 + hue * 3) + 0.03 * std::sin(fx * 23);
            double hill2 = 0.75 + 0.05 * std::sin(fx * 4 + 1 + hue) + 0.02 * std::sin(fx * 31);
            // The nearer hill is tested first, so it covers the farther one, also where the ridges
            // cross. Both replace the sky colour, so a hill hides the sun.
            if (fy > hill2) {
                r = 40 + 30 * hue;
                g = 110 + 60 * (fy - hill2) * 3;
                b = 50;
            } else if (fy > hill1) {
                r = 70 + 40 * hue;
                g = 140 - 40 * (fy - hill1) * 4;
                b = 80;
            }
            // A fine grain, as a photograph has.
            double grain = static_cast<double>(((x * 2654435761u) ^ (y * 40503u)) & 15) - 7.5;
            // The grain runs from -7.5 to 7.5 and is the same for the three colours, so it changes
            // brightness, not tint. It depends on x and y alone, which makes repeated runs draw
            // the same picture.
            put(p, x, y, r + grain, g + grain, b + grain);
        }
    }
    return p;
}

// Concentric rings and stripes, optionally fading out towards the edges (alpha).
Picture pattern(int w, int h, int kind, bool fading) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double cx = x - w / 2.0, cy = y - h / 2.0, d = std::hypot(cx, cy);
            // Kind 0 gives rings about 57 pixels apart (9 times 2 pi); another kind gives two
            // crossed diagonal waves. Either way t stays within -1 and 1, which keeps the colours
            // below in byte range.
            double t =
                kind == 0 ? std::sin(d / 9) : std::sin((x + y) / 11.0) * std::cos((x - y) / 17.0);
            // Full at the centre and zero from half the shorter side outwards; fmin stops it from
            // going negative in the corners. At 400 by 300 the radius is 150, so 75 pixels out
            // alpha is 127.5.
            double a = fading ? 255 * (1 - std::fmin(1.0, d / (std::fmin(w, h) / 2.0))) : 255;
            put(p, x, y, 128 + 127 * t, 128 + 127 * std::sin(t * 2 + kind), 200 - 55 * t, a);
        }
    }
    return p;
}

bool writeJpeg(const std::string& path, const Picture& p, bool progressive) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(p.width);
    c.image_height = static_cast<JDIMENSION>(p.height);
    // Four components with JCS_EXT_RGBX let the rows be passed as they are, with the fourth byte
    // ignored, so a JPEG loses alpha.
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBX;
    // The defaults depend on the input colour space, so that must be set first. They also reset
    // the other parameters, so quality and progression have to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 88, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&p.rgba[static_cast<size_t>(c.next_scanline) * p.width * 4]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write.
    return std::fclose(f) == 0;
}

// libpng reports errors by a longjmp back to the setjmp below. The jump runs no destructors, so
// this function keeps to plain pointers and leaves the row vector and the file to writePng. Don't
// add C++ objects that own memory here.
bool writePngRows(FILE* f, const Picture& p, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        rows[y] = const_cast<png_bytep>(&p.rgba[static_cast<size_t>(y) * p.width * 4]);
    }
    bool ok = writePngRows(f, p, rows.data());
    // The close comes first in the condition, so the file is closed even when writing failed.
    return std::fclose(f) == 0 && ok;
}

// A palette picture: colours cut to 3-3-2 bits, the palette index 0 transparent where alpha is
// low.
bool writeGif(const std::string& path, const Picture& p) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    GifColorType colours[256];
    // The index is itself the colour, its bits being rrrgggbb, with each part stretched to 0 to
    // 255. Index 74 (010 010 10) gives red 72, green 72 and blue 170.
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = static_cast<GifByteType>((i >> 5) * 255 / 7);
        colours[i].Green = static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7);
        colours[i].Blue = static_cast<GifByteType>((i & 3) * 255 / 3);
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK;
    GraphicsControlBlock control = {};
    control.TransparentColor = 0;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows, so it has to be written before
    // the image descriptor.
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
                   GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(p.width));
    for (int y = 0; ok && y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            // Keeps the top bits of each colour in the palette's order: red 200, green 100, blue
            // 150 gives 192 + 12 + 2 = 206.
            int index = (px[0] >> 5) << 5 | (px[1] >> 5) << 2 | (px[2] >> 6);
            // Index 0 means transparent, so an opaque pixel that comes out as black is moved to 1,
            // a dark blue, or it would turn into a hole.
            line[x] = static_cast<GifPixelType>(px[3] < 128 ? 0 : (index == 0 ? 1 : index));
        }
        ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
    }
    if (map != nullptr) GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool writeBmp(const std::string& path, const Picture& p) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16. The
    // padding stays zero, since the loop below fills just the pixel bytes.
    const int stride = (p.width * 3 + 3) & ~3;
    const uint32_t dataBytes = static_cast<uint32_t>(stride) * p.height;
    uint8_t header[54] = {'B', 'M'};
    auto le32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54. A picture
    // of 160 by 120 has 57600 bytes of data and a file size of 57654.
    le32(2, 54 + dataBytes);
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(p.width));
    le32(22, static_cast<uint32_t>(p.height));
    header[26] = 1;
    header[28] = 24;
    le32(34, dataBytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    // A positive height in the header means that the bottom row is stored first. Each pixel goes
    // out as blue, green, red, without alpha.
    for (int y = p.height - 1; ok && y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            row[x * 3] = px[2];
            row[x * 3 + 1] = px[1];
            row[x * 3 + 2] = px[0];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: zaz-samples FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    // The root comes first because mkdir makes one level and the subfolders need it. Its own
    // parent must exist already. Folders that exist are accepted, and pictures of the same names
    // are overwritten.
    for (const std::string& dir : {root, root + "/Landscapes", root + "/Patterns"}) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "zaz-samples: cannot make %s\n", dir.c_str());
            return 1;
        }
    }
    // &= evaluates its right side even when ok is already false, so one failed picture does not
    // keep the others from being written.
    bool ok = true;
    ok &= writeJpeg(root + "/Sunrise.jpg", landscape(1600, 1200, 0.1), false);
    ok &= writeJpeg(root + "/Evening.jpg", landscape(1200, 1600, 0.9), true);
    ok &= writeJpeg(root + "/Landscapes/Valley.jpg", landscape(3000, 2000, 0.4), true);
    ok &= writeJpeg(root + "/Landscapes/Meadow.jpg", landscape(640, 480, 0.6), false);
    ok &= writeJpeg(root + "/Landscapes/Dunes.jpeg", landscape(2048, 1152, 0.75), false);
    ok &= writeBmp(root + "/Landscapes/Lake.bmp", landscape(800, 600, 0.3));
    ok &= writePng(root + "/Patterns/Rings.png", pattern(600, 600, 0, false));
    ok &= writePng(root + "/Patterns/Glow.png", pattern(400, 300, 1, true));
    ok &= writeGif(root + "/Patterns/Weave.gif", pattern(320, 240, 1, false));
    // GIF alpha is on or off, so the fade becomes a disc: with a fading radius of 120, pixels from
    // about 60 outwards fall below 128 and turn transparent.
    ok &= writeGif(root + "/Patterns/Halo.gif", pattern(240, 240, 0, true));
    ok &= writeBmp(root + "/Patterns/Tiles.bmp", pattern(160, 120, 1, false));
    if (!ok) {
        std::fprintf(stderr, "zaz-samples: some pictures could not be written into %s\n",
                     root.c_str());
        return 1;
    }
    return 0;
}
