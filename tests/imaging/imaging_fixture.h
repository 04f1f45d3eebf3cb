// Helpers for the imaging tests: a COM-initialised factory, pictures opened by host path,
// and decodes into plain pixel arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/imaging.h"

std::string testdataPath(const std::string& relative);
std::u16string devicePathOf(const std::string& hostPath);

// B, G, R(, A) pixels, rows packed.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> bytes;
    const uint8_t* at(int x, int y) const {
        return bytes.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
};

class ImagingTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a host file; null (with a test failure when expectOpen) when it does not open.
    IImage* open(const std::string& hostPath, bool expectOpen = true);
    // A width x height bitmap of image in format, locked and copied out.
    bool bitmapPixels(IImage* image, int width, int height, PixelFormatID format, Pixels& out,
                      const RECT* window = nullptr);

    IImagingFactory* factory = nullptr;
};

// Writes pixels (3 or 4 channels) as a picture file through the encoder of mimeType, pushing
// the rows into its sink.
bool writePicture(IImagingFactory* factory, const std::string& hostPath, const Pixels& pixels,
                  const char16_t* mimeType);
// A temporary folder for one test, removed with it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Writes a binary PPM (P6) of B, G, R pixels and reads one back (any PPM/PGM of 8 bits).
bool writePpm(const std::string& path, const Pixels& pixels);
bool readPnm(const std::string& path, Pixels& out);
// A smooth picture with some detail, for encoding tests.
Pixels makeTestPicture(int width, int height);
// Largest difference of any channel, and the mean difference.
int maxDifference(const Pixels& a, const Pixels& b, double* mean = nullptr);
