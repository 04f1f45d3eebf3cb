/*
 * Finds JPEGs in a list of folders and decodes them with libjpeg from memory. A path from the
 * listing goes through decodeEighth, a fixed 1/8 call of decodeAtScale, which loads the whole file
 * with readFile before decoding. Decoded rows overwrite one another in the caller's vector, so no
 * full picture is kept.
 */
#include "bench_photos.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<std::string> photoFiles() {
    const char* env = std::getenv("ZAZ_BENCH_PHOTOS");
    std::string folders =
        env != nullptr ? env : "/usr/share/backgrounds/mate/nature:/usr/share/backgrounds";
    std::vector<std::string> files;
    size_t start = 0;
    // With "a:b" start goes 0, 2, 4 and stops past size 3. An empty piece fails in opendir and is
    // passed over.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string dir = folders.substr(start, end - start);
        start = end + 1;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.size() > 4 && (lower.ends_with(".jpg") || lower.ends_with(".jpeg"))) {
                files.push_back(dir + "/" + name);
            }
        }
        closedir(d);
    }
    // readdir promises no order; sorting full paths keeps the benchmark order stable between runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void decodeEighth(const std::string& path, std::vector<uint8_t>& row) {
    decodeAtScale(path, 8, row);
}

void decodeAtScale(const std::string& path, int denominator, std::vector<uint8_t>& row) {
    std::string bytes = readFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from bytes, which must stay alive and unchanged until decoding ends.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // output_width is known only after jpeg_start_decompress. A width of 534 needs 534 * 3 * 16 =
    // 25632 bytes. The row pointers are taken after this resize because it can move the storage.
    row.resize(static_cast<size_t>(cinfo.output_width) * 3 * 16);
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = row.data() + static_cast<size_t>(i) * cinfo.output_width * 3;
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 16);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}
