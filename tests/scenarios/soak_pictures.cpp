/*
 * Builds a folder tree of sound and broken pictures on the host, and reads such a tree back as the
 * listing expected of the program. GIFs and damaged BMPs are put together byte by byte, while
 * JPEGs and PNGs come from the platform's imaging factory. Each picture's path is noted as it is
 * written, and the order of those notes decides the file times, so stamping has to follow the last
 * write. Reading back uses the disk alone, so it also reflects later deletions.
 */
#include "soak_pictures.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "imaging/imaging_fixture.h"
#include "platform/com.h"
#include "screens/test_pictures.h"
#include "test_device.h"

const char* const soakPicturesDevicePath = "\\My Documents\\My Pictures";

namespace {

// GIF and BMP store numbers low byte first, so bytes are split by shifts, whatever the host's byte
// order: 320 (0x0140) goes out as 40 01.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A GIF of 256 colours whose LZW stream holds only literal codes, with a clear code often
// enough that the code width never grows past 9 bits.
std::string gifPicture(int w, int h) {
    std::string out = "GIF89a";
    put16(out, static_cast<uint32_t>(w));
    put16(out, static_cast<uint32_t>(h));
    out += static_cast<char>(0xF7); // a global table of 256 colours
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        // The index is split into 3 bits of red, 3 of green and 2 of blue, each stretched to
        // 0..255: index 73 (010 010 01) gives 72, 72, 85.
        out += static_cast<char>((i >> 5) * 255 / 7);
        out += static_cast<char>(((i >> 2) & 7) * 255 / 7);
        out += static_cast<char>((i & 3) * 255 / 3);
    }
    out += ',';
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(w));
    put16(out, static_cast<uint32_t>(h));
    out += '\0';
    out += static_cast<char>(8); // minimum code size
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    // Packs 9-bit codes from the low bit up. At most 7 bits wait from the code before, so 16 are
    // held at once. The opening 256 emits a zero byte and leaves one set bit for the next.
    auto code = [&](uint32_t c) {
        bits |= c << count;
        count += 9;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    code(256);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Entries start at 258 after a clear and grow by at most one per code, so 200 literals
            // stay below 458. At 512 a decoder would switch to 10-bit codes and misread the rest.
            if (sinceClear == 200) {
                code(256);
                sinceClear = 0;
            }
            code(static_cast<uint32_t>((x * 7 + y * 3) & 0xFF));
            ++sinceClear;
        }
    }
    code(257);
    // The last code rarely ends on a byte boundary; its remaining bits go out padded with zeros.
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    // Image data travels in blocks led by a length byte, hence the limit of 255; the zero length
    // after the loop ends them.
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        out += static_cast<char>(n);
        out += data.substr(at, n);
    }
    out += '\0';
    out += ';';
    return out;
}

// A BMP header that claims what it likes, followed by a few bytes of pixels.
std::string lyingBmp(int32_t w, int32_t h, uint16_t bits, uint32_t offset) {
    std::string out = "BM";
    // The file size is true, 54 bytes of headers and 64 of pixels; only the parameters can
    // contradict it.
    put32(out, 54 + 64);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    // The cast keeps the two's complement bits: -100 becomes 0xFFFFFF9C, which BMP reads as 100
    // rows stored top down.
    put32(out, static_cast<uint32_t>(w));
    put32(out, static_cast<uint32_t>(h));
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);
    put32(out, 0);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    out += std::string(64, '\x5A');
    return out;
}

// A xorshift generator with a fixed start, so the noise is the same in each run. The start must
// not be zero, or all bytes would be zero.
std::string garbage(size_t n) {
    std::string out;
    uint32_t v = 0x2545F491;
    for (size_t i = 0; i < n; ++i) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}

bool hasPictureExtension(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* ext : {".bmp", ".jpg", ".jpeg", ".png", ".gif"}) {
        const size_t n = std::string(ext).size();
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the extension.
        if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// Holds COM open for as long as the factory is in use: the factory is released before COM is
// closed.
class Encoders {
  public:
    Encoders() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory_));
    }
    ~Encoders() {
        if (factory_ != nullptr) factory_->Release();
        CoUninitialize();
    }
    void write(const std::string& path, int w, int h, const char16_t* mime, bool alpha = false) {
        Pixels pixels = makeTestPicture(w, h);
        if (alpha) {
            Pixels withAlpha = pixels;
            withAlpha.channels = 4;
            withAlpha.bytes.clear();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = pixels.at(x, y);
                    withAlpha.bytes.insert(withAlpha.bytes.end(), p, p + 3);
                    // Opacity rises from 0 at the left edge to just under 255 at the right: 254 in
                    // the last column of a 300 pixel picture.
                    withAlpha.bytes.push_back(static_cast<uint8_t>(255 * x / w));
                }
            }
            pixels = withAlpha;
        }
        ASSERT_NE(factory_, nullptr);
        ASSERT_TRUE(writePicture(factory_, path, pixels, mime)) << path;
    }

  private:
    IImagingFactory* factory_ = nullptr;
};

// Last-write times an hour apart in the order the files were made, so sorting by time has no
// ties.
void stampInOrder(const std::vector<std::string>& paths) {
    long long t = 1609459200; // 2021-01-01
    for (const std::string& path : paths) {
        struct timeval times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
        // Explicit times need ownership, not write permission, so the read-only picture is stamped
        // too.
        utimes(path.c_str(), times);
        t += 3600;
    }
}

void readFolder(const std::string& host, const std::string& device, SoakTree& tree) {
    // The entry is made before the folder is opened, so an unreadable folder still appears, with
    // nothing in it.
    SoakFolder& folder = tree[device];
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> subfolders;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (stat((host + "/" + name).c_str(), &st) != 0) continue;
        // Not an either-or with the next test: a folder named album.jpg counts both as a picture
        // and as a subfolder.
        if (hasPictureExtension(name)) folder.pictures.push_back({name, st.st_mtime});
        if (S_ISDIR(st.st_mode) && name[0] != '.') subfolders.push_back(name);
    }
    // Closed before descending, so only one directory is open at a time however deep the tree is.
    closedir(dir);
    folder.subfolders = static_cast<int>(subfolders.size());
    for (const std::string& name : subfolders)
        readFolder(host + "/" + name, device + "\\" + name, tree);
}

} // namespace

std::string writeSoakTree(const std::string& pictures, const std::string& binaryDir) {
    const std::string main = pictures + "/main";
    const std::string other = pictures + "/other";
    for (const std::string& folder : {main, other}) mkdir(folder.c_str(), 0755);
    Encoders encoders;
    std::vector<std::string> made;
    auto jpeg = [&](const std::string& path, int w, int h) {
        encoders.write(path, w, h, u"image/jpeg");
        made.push_back(path);
    };
    auto png = [&](const std::string& path, int w, int h, bool alpha = false) {
        encoders.write(path, w, h, u"image/png", alpha);
        made.push_back(path);
    };
    auto bmp = [&](const std::string& path, int w, int h) {
        // The colour shifts with the number of files made: plain.bmp, after 12 others, gets
        // 0x98C4F0.
        writeSolidBmp(path, w, h, 0x204060u + static_cast<uint32_t>(made.size()) * 0x0A0B0Cu);
        made.push_back(path);
    };
    auto bytes = [&](const std::string& path, const std::string& content) {
        writeHostFile(path, content);
        made.push_back(path);
    };

    jpeg(main + "/beach.jpg", 640, 480);
    jpeg(main + "/Portrait.JPG", 480, 720);
    jpeg(main + "/tower.jpeg", 40, 1600);
    jpeg(main + "/horizon.jpg", 2000, 60);
    jpeg(main + "/dot.jpg", 1, 1);
    png(main + "/glass.png", 300, 300, true);
    png(main + "/needle.png", 6, 900);
    png(main + "/ribbon.png", 1200, 30);
    png(main + "/speck.png", 2, 3);
    bytes(main + "/weave.gif", gifPicture(320, 240));
    bytes(main + "/POLE.GIF", gifPicture(24, 600));
    bytes(main + "/pixel.gif", gifPicture(1, 1));
    bmp(main + "/plain.bmp", 320, 240);
    bmp(main + "/column.bmp", 8, 1000);
    bmp(main + "/stripe.bmp", 1000, 8);
    bmp(main + "/upright.bmp", 240, 320);
    bmp(main + "/.hidden.bmp", 64, 48);
    bmp(main + "/locked.bmp", 120, 90);
    chmod((main + "/locked.bmp").c_str(), 0444); // its deletion fails
    {
        // Written directly, not through the jpeg helper, so that the path is noted once, by the
        // truncated rewrite.
        encoders.write(main + "/cut.jpg", 400, 300, u"image/jpeg");
        std::string whole = readHostFile(main + "/cut.jpg");
        bytes(main + "/cut.jpg", whole.substr(0, whole.size() * 2 / 5)); // truncated
        std::string gif = gifPicture(200, 100);
        // A third of about 23,500 bytes keeps the header and colour table whole and breaks off
        // inside the pixel data.
        bytes(main + "/cut.gif", gif.substr(0, gif.size() / 3));
    }
    bytes(main + "/noise.jpg", garbage(3000));
    bytes(main + "/empty.png", "");
    // At 24 bits this claims 4.8 billion bytes of pixels, more than 32 bits can count.
    bytes(main + "/huge.bmp", lyingBmp(40000, 40000, 24, 54));  // far more than it holds
    bytes(main + "/offset.bmp", lyingBmp(100, -100, 24, 9000)); // pixels past its end
    bytes(main + "/depth.bmp", lyingBmp(16, 16, 7, 54));        // no such pixel depth
    writeHostFile(main + "/notes.txt", "not a picture\n");
    mkdir((main + "/album.jpg").c_str(), 0755); // a folder with a picture's name
    made.push_back(main + "/album.jpg");
    mkdir((main + "/empty").c_str(), 0755);
    writeHostFile(main + "/empty/readme.txt", "nothing to see\n");
    // A leading dot keeps this folder out of the subfolder count and its picture out of the tree,
    // whereas .hidden.bmp is still listed.
    mkdir((main + "/.thumbs").c_str(), 0755);
    bmp(main + "/.thumbs/inside.bmp", 30, 30);

    bmp(other + "/a.bmp", 320, 240);
    png(other + "/b.png", 200, 200);
    jpeg(other + "/c.jpg", 800, 600);
    bytes(other + "/d.gif", gifPicture(90, 160));

    // The sample gallery adds large photographs and two folders of its own.
    EXPECT_EQ(runCommand(binaryDir + "/zaz-samples '" + main + "/Samples'"), 0);
    std::string listing;
    // Sorting by byte value gives the samples the same order, and so the same times, under any
    // host locale.
    runCommand("cd '" + main + "/Samples' && find . -type f | LC_ALL=C sort", &listing);
    // Each line starts with "./", which is skipped: for "./a.jpg" the newline is at 7, and 5
    // characters from 2 give "a.jpg".
    for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
        made.push_back(main + "/Samples/" + listing.substr(at + 2, end - at - 2));

    stampInOrder(made);
    return main;
}

SoakTree readSoakTree(const std::string& pictures) {
    SoakTree tree;
    readFolder(pictures, soakPicturesDevicePath, tree);
    return tree;
}
