// The photographs the benchmarks decode, and the floor every decode is measured against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every JPEG in the folders of ZAZ_BENCH_PHOTOS (colon-separated), by default the wallpapers
// Debian's mate-backgrounds and lomiri-wallpapers-16.04 install, in name order.
std::vector<std::string> photoFiles();
std::string readFile(const std::string& path);
// The floor: reads the file and decodes it at 1/8 with libjpeg-turbo, nothing more; row is the
// caller's scratch band.
void decodeEighth(const std::string& path, std::vector<uint8_t>& row);
// The same at 1/denominator (1, 2, 4 or 8).
void decodeAtScale(const std::string& path, int denominator, std::vector<uint8_t>& row);
