/*
 * Carries test pictures between host files, the imaging service and plain Pixels buffers, so that
 * tests can compare bytes. SetUp starts COM and makes the factory that open and bitmapPixels work
 * through; host paths become device paths before they reach a factory. Pixels rows are packed
 * without padding, in B, G, R order with an optional fourth byte, and the PNM functions swap to
 * and from R, G, B. COM objects are raw pointers, so the caller must release what open returns
 * before TearDown.
 */
#include "imaging/imaging_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/device_fs.h"

std::string testdataPath(const std::string& relative) {
    return std::string(ZAZ_TESTDATA_DIR) + "/" + relative;
}

// realpath yields null for a file that does not exist yet, such as an encoder's destination, and
// the path is then used as given. The buffer it allocates is freed after the copy; free accepts
// null.
std::u16string devicePathOf(const std::string& hostPath) {
    char* resolved = realpath(hostPath.c_str(), nullptr);
    std::string full = resolved != nullptr ? resolved : hostPath;
    std::free(resolved);
    return devicePathForHost(full);
}

void ImagingTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IImagingFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
}

// GoogleTest runs this after a failed SetUp too, hence the null check. The factory has to go
// before COM is shut down.
void ImagingTest::TearDown() {
    if (factory != nullptr) factory->Release();
    factory = nullptr;
    CoUninitialize();
}

// A failure is recorded without ending the test, so callers must still check for null. Pass
// expectOpen as false when refusal is an acceptable result.
IImage* ImagingTest::open(const std::string& hostPath, bool expectOpen) {
    IImage* image = nullptr;
    std::u16string path = devicePathOf(hostPath);
    HRESULT hr = factory->CreateImageFromFile(path.c_str(), &image);
    if (expectOpen) {
        EXPECT_EQ(hr, S_OK) << hostPath;
    }
    return SUCCEEDED(hr) ? image : nullptr;
}

// Has the factory scale the image to width x height, then copies the window, or the whole bitmap
// when window is null. out takes the size of the locked area and stays unchanged when false is
// returned.
bool ImagingTest::bitmapPixels(IImage* image, int width, int height, PixelFormatID format,
                               Pixels& out, const RECT* window) {
    IBitmapImage* bitmap = nullptr;
    if (FAILED(factory->CreateBitmapFromImage(image, width, height, format,
                                              InterpolationHintAveraging, &bitmap))) {
        return false;
    }
    BitmapData data{};
    bool ok = SUCCEEDED(bitmap->LockBits(window, ImageLockModeRead, PixelFormatDontCare, &data));
    if (ok) {
        out.width = static_cast<int>(data.Width);
        out.height = static_cast<int>(data.Height);
        out.channels = format == PixelFormat32bppARGB ? 4 : 3;
        out.bytes.resize(static_cast<size_t>(out.width) * out.height * out.channels);
        for (int y = 0; y < out.height; ++y) {
            // Rows are copied one at a time because Stride may include padding: 33 pixels of 3
            // bytes make 99, which an alignment of 4 raises to 100. The signed product also allows
            // a negative Stride.
            std::memcpy(out.bytes.data() + static_cast<size_t>(y) * out.width * out.channels,
                        static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                        static_cast<size_t>(out.width) * out.channels);
        }
        bitmap->UnlockBits(&data);
    }
    bitmap->Release();
    return ok;
}

bool writePpm(const std::string& path, const Pixels& pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", pixels.width, pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const uint8_t* p = pixels.at(x, y);
            const uint8_t rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    return std::fclose(f) == 0;
}

bool readPnm(const std::string& path, Pixels& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char magic[3] = {};
    int w = 0, h = 0, maxValue = 0;
    bool ok = std::fscanf(f, "%2s %d %d %d", magic, &w, &h, &maxValue) == 4 && maxValue == 255 &&
              w > 0 && h > 0 && (std::strcmp(magic, "P6") == 0 || std::strcmp(magic, "P5") == 0);
    if (ok) {
        // Exactly one whitespace byte separates the header from the pixels; skipping more could
        // swallow a first pixel whose value looks like whitespace.
        std::fgetc(f);
        const int inChannels = magic[1] == '6' ? 3 : 1;
        std::vector<uint8_t> raw(static_cast<size_t>(w) * h * inChannels);
        // After a short read out still gets its new size, so only the return value tells whether
        // its bytes are usable.
        ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
        out.width = w;
        out.height = h;
        out.channels = 3;
        out.bytes.resize(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; ok && i < static_cast<size_t>(w) * h; ++i) {
            const uint8_t* p = raw.data() + i * inChannels;
            out.bytes[i * 3 + 0] = inChannels == 3 ? p[2] : p[0];
            out.bytes[i * 3 + 1] = inChannels == 3 ? p[1] : p[0];
            out.bytes[i * 3 + 2] = p[0];
        }
    }
    std::fclose(f);
    return ok;
}

Pixels makeTestPicture(int width, int height) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.bytes.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* q = p.bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            q[0] = static_cast<uint8_t>(255 * fx);
            q[1] = static_cast<uint8_t>(255 * fy);
            // The wave stays between 28 and 228, so the cast cannot wrap.
            q[2] = static_cast<uint8_t>(128 + 100 * std::sin(fx * 12) * std::cos(fy * 9));
        }
    }
    return p;
}

int maxDifference(const Pixels& a, const Pixels& b, double* mean) {
    // 256 is more than two bytes can differ by, so a shape mismatch fails any tolerance up to 255;
    // mean is not written in that case.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return 256;
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        int d = std::abs(static_cast<int>(a.bytes[i]) - static_cast<int>(b.bytes[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    if (mean != nullptr) *mean = a.bytes.empty() ? 0 : sum / static_cast<double>(a.bytes.size());
    return worst;
}

bool writePicture(IImagingFactory* factory, const std::string& hostPath, const Pixels& pixels,
                  const char16_t* mimeType) {
    UINT count = 0;
    ImageCodecInfo* codecs = nullptr;
    if (FAILED(factory->GetInstalledEncoders(&count, &codecs))) return false;
    CLSID clsid{};
    bool found = false;
    for (UINT i = 0; i < count; ++i) {
        if (std::u16string_view(codecs[i].MimeType) == mimeType) {
            clsid = codecs[i].Clsid;
            found = true;
        }
    }
    CoTaskMemFree(codecs);
    if (!found) return false;
    IImageEncoder* encoder = nullptr;
    std::u16string path = devicePathOf(hostPath);
    if (FAILED(factory->CreateImageEncoderToFile(&clsid, path.c_str(), &encoder))) return false;
    IImageSink* sink = nullptr;
    bool ok = SUCCEEDED(encoder->GetEncodeSink(&sink));
    ImageInfo info{};
    info.Width = static_cast<UINT>(pixels.width);
    info.Height = static_cast<UINT>(pixels.height);
    info.PixelFormat = pixels.channels == 4 ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    // ok guards against the null sink left by a failed GetEncodeSink.
    ok = ok && SUCCEEDED(sink->BeginSink(&info, nullptr));
    const int wanted = info.PixelFormat == PixelFormat32bppARGB ? 4 : 3;
    std::vector<uint8_t> row(static_cast<size_t>(pixels.width) * wanted);
    for (int y = 0; ok && y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const uint8_t* p = pixels.at(x, y);
            for (int c = 0; c < wanted; ++c) row[x * wanted + c] = c < pixels.channels ? p[c] : 255;
        }
        // right and bottom are exclusive, so y to y + 1 is one row. The single row buffer is
        // refilled for each push.
        RECT r{0, y, pixels.width, y + 1};
        BitmapData data{};
        data.Width = info.Width;
        data.Height = 1;
        data.Stride = static_cast<LONG>(row.size());
        data.PixelFormat = info.PixelFormat;
        data.Scan0 = row.data();
        ok = SUCCEEDED(sink->PushPixelData(&r, &data, TRUE));
    }
    if (sink != nullptr) {
        // EndSink stands left of && so that it runs after a failed push too, and E_FAIL tells it
        // that the picture is incomplete.
        ok = SUCCEEDED(sink->EndSink(ok ? S_OK : E_FAIL)) && ok;
        sink->Release();
    }
    ok = SUCCEEDED(encoder->TerminateEncoder()) && ok;
    encoder->Release();
    return ok;
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/zaz-imaging-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
}

TempFolder::~TempFolder() {
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
}
