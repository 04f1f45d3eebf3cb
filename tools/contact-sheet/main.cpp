// contact-sheet: lays screenshots out on one PNG, in rows, each with its name under it. The
// headless demo of scripts/run ends with a sheet of its shots.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../command_arguments.h"
#include "sheet.h"

namespace {

// usageText lists these numbers for the user, so both change together.
constexpr int exitDone = 0;
constexpr int exitBadInput = 2;
constexpr int exitNotWritten = 3;

// 67,108,864 pixels, for example 8192 x 8192; at three bytes each that is about 201 million bytes
// for one frame.
constexpr int maxFramePixels = 1 << 26; // a frame is read whole before it is scaled down
constexpr int maxFrames = 10000;

const char* const usageText =
    "usage: contact-sheet [--columns N] [--longest PIXELS] SHEET.png FRAME.png...\n"
    "  Lays the FRAMEs out in rows on SHEET.png, each scaled down to PIXELS on its longer\n"
    "  side (default 320) and labelled with its file name.\n"
    "  --columns N        frames a row, 1 to 100 (default 4)\n"
    "  --longest PIXELS   the longer side of a frame on the sheet, 16 to 4096\n"
    "Exit codes: 0 written; 2 bad arguments or a frame that cannot be read; 3 the sheet\n"
    "cannot be written.\n";

// Hands the code back, so that main can print and leave in one return statement.
int fail(int code, const std::string& message) {
    return failWith("contact-sheet", code, message);
}

// The file name without its folder and without a ".png" ending.
std::string labelOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The ending is matched without regard to case: "shots/01.PNG" becomes "01". A name that is
    // only ".png" is longer than nothing else, so it is kept whole.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0)
        name.resize(name.size() - 4);
    return name;
}

// Reads in libpng's two steps: the first gets only the header, so the size can be checked before
// memory is taken for the pixels. On false, *error is set and *frame may be partly filled.
bool readFrame(const std::string& path, Frame* frame, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": not a PNG that can be read (" + image.message + ")";
        return false;
    }
    // Multiplied in 64 bits, since two 32-bit sides could wrap around and slip under the limit.
    if (image.width == 0 || image.height == 0 ||
        static_cast<uint64_t>(image.width) * image.height > maxFramePixels) {
        // After a successful begin, libpng holds memory for the image until the read is finished
        // or this call frees it.
        png_image_free(&image);
        *error = path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " is too large a frame";
        return false;
    }
    // Asks for three bytes a pixel whatever the file holds. The row stride of 0 in the finishing
    // call means rows without padding, which is how sheet.cpp addresses them.
    image.format = PNG_FORMAT_RGB;
    frame->width = static_cast<int>(image.width);
    frame->height = static_cast<int>(image.height);
    frame->rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // A frame with transparency is composed onto black.
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, frame->rgb.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    frame->label = labelOf(path);
    return true;
}

bool writeSheet(const std::string& path, const SheetLayout& layout,
                const std::vector<uint8_t>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(layout.width);
    image.height = static_cast<png_uint_32>(layout.height);
    image.format = PNG_FORMAT_RGB;
    // The first 0 keeps the samples as they are, the second says that the rows are packed, as
    // composeSheet leaves them.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) return true;
    png_image_free(&image);
    // Removes what a failed write may have left, so that no half-written sheet stays at path.
    std::remove(path.c_str());
    return false;
}

// high is also the parser's limit, so the result fits an int. For --longest, "0x10" gives 16 and
// passes, while "15" is below low. *value changes only on success.
bool numberOption(const char* text, uint64_t low, uint64_t high, int* value) {
    uint64_t n = 0;
    if (!parseUnsigned(text, high, &n) || n < low) return false;
    *value = static_cast<int>(n);
    return true;
}

} // namespace

// Checks all arguments first, then loads and shrinks the frames, plans, composes and writes. The
// sheet's path is not touched before the last step, so a bad frame leaves an existing sheet as it
// was.
int main(int argc, char** argv) {
    int columns = 4;
    int longest = 320;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usageText, stdout);
            return exitDone;
        }
        if (std::strcmp(arg, "--columns") == 0 || std::strcmp(arg, "--longest") == 0) {
            // Both names begin with "--", so the third character tells them apart.
            const bool isColumns = arg[2] == 'c';
            // The test for a following argument comes first, so argv is never read past its end;
            // ++i then skips the number in the loop.
            if (i + 1 >= argc ||
                !numberOption(argv[++i], isColumns ? 1 : 16, isColumns ? 100 : 4096,
                              isColumns ? &columns : &longest)) {
                return fail(exitBadInput,
                            std::string(arg) + (isColumns ? " takes a number from 1 to 100"
                                                          : " takes a number from 16 to 4096"));
            }
        } else if (arg[0] == '-' && arg[1] != 0) {
            // A lone "-" does not get here and counts as a path. Options may also stand between or
            // after the paths.
            return fail(exitBadInput, std::string("unknown option ") + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() < 2)
        return fail(exitBadInput, "give the sheet and at least one frame (contact-sheet --help)");
    if (paths.size() - 1 > static_cast<size_t>(maxFrames))
        return fail(exitBadInput, "at most " + std::to_string(maxFrames) + " frames");

    // paths[0] is the sheet, so frame i - 1 belongs to paths[i].
    std::vector<Frame> frames(paths.size() - 1);
    std::string error;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (!readFrame(paths[i], &frames[i - 1], &error)) return fail(exitBadInput, error);
        // Shrinking straight after reading means that only one frame at a time is held in full
        // size.
        shrinkFrame(&frames[i - 1], longest);
    }
    SheetLayout layout;
    // Frames and columns were checked above, so size is the only reason left for a refusal.
    if (!planSheet(frames, columns, &layout))
        return fail(exitBadInput, "the sheet would be too large; give fewer frames");
    std::vector<uint8_t> rgb;
    composeSheet(frames, layout, &rgb);
    if (!writeSheet(paths[0], layout, rgb)) return fail(exitNotWritten, "cannot write " + paths[0]);
    return exitDone;
}
