/*
 * Builds a one-colour BMP in memory, writing numbers low byte first whatever the host's byte
 * order, then hands it to writeHostFile in one piece.
 */
#include "test_pictures.h"

#include "../test_device.h"

namespace {

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

} // namespace

void writeSolidBmp(const std::string& hostPath, int w, int h, uint32_t rgb) {
    // A BMP row is padded to a multiple of 4 bytes: w = 5 gives 15 bytes of pixels and a row of
    // 16.
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t dataBytes = row * static_cast<uint32_t>(h);
    std::string file = "BM";
    put32(file, 54 + dataBytes);
    put32(file, 0);
    put32(file, 54);
    put32(file, 40);
    put32(file, static_cast<uint32_t>(w));
    put32(file, static_cast<uint32_t>(h));
    put16(file, 1);
    put16(file, 24);
    put32(file, 0);
    put32(file, dataBytes);
    put32(file, 2835);
    put32(file, 2835);
    put32(file, 0);
    put32(file, 0);
    std::string line;
    for (int x = 0; x < w; ++x) {
        // Pixels are stored blue, green, red, so the low byte of 0xRRGGBB goes first.
        line += static_cast<char>(rgb & 0xFF);
        line += static_cast<char>((rgb >> 8) & 0xFF);
        line += static_cast<char>((rgb >> 16) & 0xFF);
    }
    line.resize(row, '\0');
    for (int y = 0; y < h; ++y) file += line;
    writeHostFile(hostPath, file);
}
