// zaz_skin FOLDER: draws the program's skin pictures and writes them as PNG files into
// FOLDER (the program's gfx folder), creating it when needed.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "skin_art.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zaz_skin FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(folder.c_str());
        return 1;
    }
    struct Output {
        const char* name;
        Canvas canvas;
        bool opaque;
    } outputs[] = {
        {"sttopbar.png", drawBarBackground(), true}, {"stbg.png", drawListBackground(), true},
        {"stbutton.png", drawButtons(), false},      {"subbutton.png", drawSubfolderMark(), false},
        {"stbuttonL.png", drawMenuEntries(), false}, {"system.png", drawStatusIcons(), false},
        {"null.png", drawNullPicture(), true},
    };
    for (const Output& out : outputs) {
        const std::string path = folder + "/" + out.name;
        if (!out.canvas.writePng(path, out.opaque)) {
            std::fprintf(stderr, "zaz_skin: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
