// Every picture of the shared test suites either opens and decodes to its own size or fails
// cleanly; none crashes, hangs or leaks (the asan build runs the same).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/imaging_fixture.h"

namespace {
void listFiles(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            listFiles(path, out);
        } else {
            out.push_back(path);
        }
    }
    closedir(d);
}

// What a file did: "fail", or the size it decoded to.
std::string outcomeOf(IImagingFactory* factory, const std::string& hostPath) {
    IImage* image = nullptr;
    std::u16string path = devicePathOf(hostPath);
    if (FAILED(factory->CreateImageFromFile(path.c_str(), &image))) return "fail";
    ImageInfo info{};
    std::string result = "fail";
    if (SUCCEEDED(image->GetImageInfo(&info))) {
        // The own size when it is small enough to hold, and a thumbnail in any case.
        const PixelFormatID format =
            (info.PixelFormat & PixelFormatAlpha) ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        bool ok = true;
        const uint64_t pixels = static_cast<uint64_t>(info.Width) * info.Height;
        if (pixels <= (16u << 20)) {
            IBitmapImage* bitmap = nullptr;
            ok = SUCCEEDED(factory->CreateBitmapFromImage(image, info.Width, info.Height, format,
                                                          InterpolationHintDefault, &bitmap));
            if (ok) {
                BitmapData data{};
                ok = SUCCEEDED(
                    bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormatDontCare, &data));
                if (ok) {
                    ok = data.Width == info.Width && data.Height == info.Height;
                    bitmap->UnlockBits(&data);
                }
                bitmap->Release();
            }
        }
        IImage* thumbnail = nullptr;
        if (ok && SUCCEEDED(image->GetThumbnail(58, 58, &thumbnail))) {
            thumbnail->Release();
        } else {
            ok = false;
        }
        if (ok) result = std::to_string(info.Width) + "x" + std::to_string(info.Height);
    }
    image->Release();
    return result;
}

std::map<std::string, std::string> readExpected() {
    std::map<std::string, std::string> expected;
    std::ifstream in(std::string(ZAZ_SOURCE_DIR) + "/tests/imaging/testdata_outcomes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, outcome;
        if (fields >> file >> outcome) expected[file] = outcome;
    }
    return expected;
}

class TestdataCorpus : public ImagingTest {};

TEST_F(TestdataCorpus, EveryFileDecodesToItsSizeOrFailsCleanly) {
    const std::string root = testdataPath("");
    std::vector<std::string> files;
    listFiles(root.substr(0, root.size() - 1), files);
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 800u);
    const auto expected = readExpected();
    ASSERT_FALSE(expected.empty());
    int decoded = 0;
    // ZAZ_OUTCOMES_FILE=path writes every file's outcome there, to review the table.
    const char* outcomesFile = std::getenv("ZAZ_OUTCOMES_FILE");
    FILE* outcomes = outcomesFile != nullptr ? std::fopen(outcomesFile, "w") : nullptr;
    for (const std::string& file : files) {
        const std::string relative = file.substr(root.size());
        const auto started = std::chrono::steady_clock::now();
        const std::string outcome = outcomeOf(factory, file);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 10.0) << relative;
        if (outcomes != nullptr)
            std::fprintf(outcomes, "%s %s\n", relative.c_str(), outcome.c_str());
        auto it = expected.find(relative);
        if (it == expected.end()) {
            // Files the table does not name (texts, licences) must not be taken for pictures.
            EXPECT_EQ(outcome, "fail") << relative;
            continue;
        }
        if (outcome != "fail") ++decoded;
        if (it->second.back() == '?') {
            // Broken or doubtful files: failing is fine, decoding must give the right size.
            if (outcome != "fail") {
                EXPECT_EQ(outcome + "?", it->second) << relative;
            }
        } else {
            EXPECT_EQ(outcome, it->second) << relative;
        }
    }
    if (outcomes != nullptr) std::fclose(outcomes);
    EXPECT_GT(decoded, 500);
}
} // namespace
