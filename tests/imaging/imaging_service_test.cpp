/*
 * Runs the imaging service from its COM entry points down to the decoders and compares what comes
 * out with twin files, reference decodes or known counts. Pictures are opened by path, then turned
 * into pixels by a bitmap of a chosen size, a thumbnail or a draw into a DIB. Where the way of
 * decoding matters, lastDecodeReport is read directly after the call that decodes, before another
 * decode can take its place. The memory limit is set through a free function and not on the
 * factory, so the test that lowers it saves the old value first and puts it back at the end.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/imaging_fixture.h"
#include "test_device.h"

namespace {
// On a thread of its own: COM's state is per thread, and other tests of this process may have
// left the main thread initialised.
TEST(Com, InitialisationCountsAndCreation) {
    std::thread([] {
        void* object = nullptr;
        // Before this thread has initialised COM even the known class cannot be created.
        EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IImagingFactory, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE is still a success that adds to the count, so this call needs its own
        // CoUninitialize. The refused change of mode on the next line adds nothing, which leaves
        // the count at two.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        // An interface id stands in the place of the class id, so no class is found under it. The
        // call after it has a known class but asks for an interface that the factory lacks; the
        // two failures must stay distinct.
        EXPECT_EQ(
            CoCreateInstance(IID_IImage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IStream,
                                   &object),
                  E_NOINTERFACE);
        // No failed call may leave a pointer behind that a caller could take for an object.
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IUnknown, &object),
                  S_OK);
        // The reference is given back while COM is still initialised on this thread.
        static_cast<IUnknown*>(object)->Release();
        CoUninitialize();
        // Two successful initialisations less one: COM is still up here and goes down with the
        // second call.
        EXPECT_EQ(comInitialisationCount(), 1);
        CoUninitialize();
        CoUninitialize(); // one too many does nothing
        EXPECT_EQ(comInitialisationCount(), 0);
    }).join();
}

TEST(Stream, MemoryBlockStream) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(block, nullptr);
    // A moveable block is known by a handle, so its bytes can be reached only through the pointer
    // that GlobalLock returns. The lock is undone before the stream takes the block over.
    std::memcpy(GlobalLock(block), "abcd", 4);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last Release. The test must
    // therefore not call GlobalFree itself.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    char buffer[8] = {};
    ULONG n = 0;
    // Asking for 8 bytes where 4 are left is a success, and only n tells how many arrived.
    ASSERT_EQ(stream->Read(buffer, 8, &n), S_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    LARGE_INTEGER move{};
    // Two back from the end of 4 bytes is position 2. The 3 bytes written there cover positions 2
    // to 4, so the stream has to grow from 4 to 5 bytes.
    move.QuadPart = -2;
    ULARGE_INTEGER at{};
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 2u);
    ASSERT_EQ(stream->Write("XYZ", 3, &n), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, 0);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    // The write left the position at 5, and 5 - 9 would lie before the start, so the seek is
    // refused.
    move.QuadPart = -9;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
    move.QuadPart = 0;
    stream->Seek(move, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(stream->Read(buffer, 8, &n), S_OK);
    // The first two bytes are the old ones; the rest shows that the write replaced "cd" and went
    // on past the old end.
    EXPECT_EQ(std::string(buffer, n), "abXYZ");
    stream->Release(); // frees the block too
    EXPECT_EQ(GlobalLock(block), nullptr);
}

class ImagingService : public ImagingTest {};

TEST_F(ImagingService, InstalledCodecsByMimeType) {
    for (bool encoders : {false, true}) {
        UINT count = 0;
        ImageCodecInfo* codecs = nullptr;
        ASSERT_EQ(encoders ? factory->GetInstalledEncoders(&count, &codecs)
                           : factory->GetInstalledDecoders(&count, &codecs),
                  S_OK);
        std::vector<std::u16string> types;
        // The names are copied into strings of their own, so the checks below do not depend on the
        // codec array once it is freed.
        for (UINT i = 0; i < count; ++i) types.push_back(codecs[i].MimeType);
        CoTaskMemFree(codecs);
        for (const char16_t* mime : {u"image/jpeg", u"image/png", u"image/bmp"}) {
            EXPECT_NE(std::find(types.begin(), types.end(), mime), types.end());
        }
        // GIF can be read but not written. The comparison with !encoders checks both at once: it
        // must be in the decoder list and must be absent from the encoder list.
        EXPECT_EQ(std::find(types.begin(), types.end(), u"image/gif") != types.end(), !encoders);
    }
}

// The pixel format tells where a picture has alpha.
TEST_F(ImagingService, PixelFormatShowsAlpha) {
    // The last row has a .jpg name and PNG content, so it passes only if the decoder is chosen by
    // the bytes and not by the extension.
    struct {
        const char* file;
        int width, height;
        bool alpha;
    } cases[] = {
        {"libjpeg-turbo/testimages/testorig.jpg", 227, 149, false},
        {"pngsuite/basn6a08.png", 32, 32, true},  // RGBA
        {"pngsuite/basn4a08.png", 32, 32, true},  // grey with alpha
        {"pngsuite/tbrn2c08.png", 32, 32, true},  // tRNS
        {"pngsuite/basn3p08.png", 32, 32, false}, // palette
        {"giflib/pic/x-trans.gif", 100, 100, true},
        {"giflib/pic/porsche.gif", 320, 200, false},
        {"bmpsuite/q/rgba32-1.bmp", 127, 64, true},
        {"bmpsuite/g/rgb24.bmp", 127, 64, false},
        {"jpeg-decoder/tests/reftest/images/mozilla/jpg-size-6x6.jpg", 6, 6, true}, // a PNG
    };
    for (const auto& c : cases) {
        IImage* image = open(testdataPath(c.file));
        ASSERT_NE(image, nullptr) << c.file;
        ImageInfo info{};
        ASSERT_EQ(image->GetImageInfo(&info), S_OK);
        EXPECT_EQ(info.Width, static_cast<UINT>(c.width)) << c.file;
        EXPECT_EQ(info.Height, static_cast<UINT>(c.height)) << c.file;
        EXPECT_EQ((info.PixelFormat & PixelFormatAlpha) != 0, c.alpha) << c.file;
        // Whatever depth the file has, one of just two formats is reported: a palette picture
        // without transparency counts as 24-bit RGB, and grey with alpha as 32-bit ARGB.
        EXPECT_EQ(info.PixelFormat, c.alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        image->Release();
    }
}

// Pictures of one suite that show the same thing in different encodings decode alike.
TEST_F(ImagingService, EncodingsOfOnePictureDecodeAlike) {
    // maxDiff bounds every channel of every pixel and may be reached, while the mean must stay
    // below meanLimit. The 16-bit bitmaps are allowed one level because widening 5 bits to 8 can
    // be rounded in two ways: 3 becomes 24 by repeating its bits and 25 by scaling with 255/31.
    struct {
        const char* a;
        const char* b;
        int maxDiff;
        double meanLimit = 1.0;
    } pairs[] = {
        {"pngsuite/basn2c08.png", "pngsuite/basi2c08.png", 0}, // interlaced
        {"pngsuite/basn2c16.png", "pngsuite/basi2c16.png", 0}, // 16-bit
        {"pngsuite/basn3p02.png", "pngsuite/basi3p02.png", 0}, // palette
        {"pngsuite/basn0g04.png", "pngsuite/basi0g04.png", 0}, // grey
        {"pngsuite/basn4a16.png", "pngsuite/basi4a16.png", 0}, // grey and alpha
        {"bmpsuite/g/rgb24.bmp", "bmpsuite/html/rgb24.png", 0},
        {"bmpsuite/g/pal8.bmp", "bmpsuite/html/pal8.png", 0},
        {"bmpsuite/g/pal4rle.bmp", "bmpsuite/html/pal4.png", 0},
        {"bmpsuite/g/pal8rle.bmp", "bmpsuite/html/pal8.png", 0},
        {"bmpsuite/g/pal8topdown.bmp", "bmpsuite/html/pal8.png", 0},
        {"bmpsuite/g/pal1.bmp", "bmpsuite/html/pal1.png", 0},
        {"bmpsuite/g/rgb16-565.bmp", "bmpsuite/html/rgb16-565.png", 1},
        {"bmpsuite/g/rgb16.bmp", "bmpsuite/html/rgb16.png", 1},
        {"bmpsuite/g/rgb32bf.bmp", "bmpsuite/html/rgb24.png", 0},
        {"libjpeg-turbo/testimages/testimgari.jpg", "libjpeg-turbo/testimages/testimgint.jpg", 0},
        // CMYK against the RGB twin another program converted: the same colours within the
        // spread of two conversions (inverted inks would be far off).
        {"pillow/Tests/images/pil_sample_cmyk.jpg", "pillow/Tests/images/pil_sample_rgb.jpg", 40,
         8.0},
    };
    for (const auto& p : pairs) {
        IImage* a = open(testdataPath(p.a));
        IImage* b = open(testdataPath(p.b));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ImageInfo ia{}, ib{};
        a->GetImageInfo(&ia);
        b->GetImageInfo(&ib);
        // Equal sizes come first, since the pixels are then compared place by place.
        ASSERT_EQ(ia.Width, ib.Width) << p.a;
        ASSERT_EQ(ia.Height, ib.Height) << p.a;
        Pixels pa, pb;
        // The first picture's format is used for both, so the two arrays have the same channels,
        // and alpha is compared too where there is any.
        const PixelFormatID format =
            (ia.PixelFormat & PixelFormatAlpha) ? PixelFormat32bppARGB : PixelFormat24bppRGB;
        ASSERT_TRUE(bitmapPixels(a, ia.Width, ia.Height, format, pa)) << p.a;
        ASSERT_TRUE(bitmapPixels(b, ib.Width, ib.Height, format, pb)) << p.b;
        double mean = 0;
        EXPECT_LE(maxDifference(pa, pb, &mean), p.maxDiff) << p.a << " / " << p.b;
        EXPECT_LT(mean, p.meanLimit) << p.a;
        a->Release();
        b->Release();
    }
}

TEST_F(ImagingService, GifTransparentIndexGivesAlpha) {
    IImage* image = open(testdataPath("giflib/pic/x-trans.gif"));
    ASSERT_NE(image, nullptr);
    Pixels p;
    ASSERT_TRUE(bitmapPixels(image, 100, 100, PixelFormat32bppARGB, p));
    int transparent = 0, opaque = 0;
    for (int i = 0; i < 100 * 100; ++i) {
        // Pixels are B, G, R, A, so alpha is the fourth byte of each.
        const uint8_t a = p.bytes[i * 4 + 3];
        transparent += a == 0;
        opaque += a == 255;
    }
    EXPECT_GT(transparent, 100);
    EXPECT_GT(opaque, 100);
    // A GIF marks transparency by one palette index, so a pixel is either fully clear or fully
    // opaque. Any value in between would make this sum fall short.
    EXPECT_EQ(transparent + opaque, 100 * 100);
    image->Release();
}

// The DCT scale is the smallest that still covers the target.
TEST_F(ImagingService, JpegDecodesAtTheSmallestCoveringScale) {
    IImage* image = open(testdataPath("libjpeg-turbo/testimages/testorig.jpg")); // 227 x 149
    ASSERT_NE(image, nullptr);
    // Scaled sizes round up: 227 x 149 gives 29 x 19 at 1/8, 57 x 38 at 1/4 and 114 x 75 at 1/2.
    // One pixel more on either side moves to the next scale, so 30 x 19 and 29 x 20 both need 1/4.
    // The side that needs more decides: 58 x 20 takes 1/2 for its width alone. Targets above the
    // full size stay at 1.
    struct {
        int width, height, denominator;
    } cases[] = {{29, 19, 8},  {30, 19, 4},  {29, 20, 4},   {57, 38, 4},  {58, 20, 2},
                 {114, 75, 2}, {115, 70, 1}, {227, 149, 1}, {400, 300, 1}};
    for (const auto& c : cases) {
        IImage* thumbnail = nullptr;
        ASSERT_EQ(image->GetThumbnail(c.width, c.height, &thumbnail), S_OK);
        EXPECT_EQ(lastDecodeReport().jpegScaleDenominator, c.denominator) << c.width;
        ImageInfo info{};
        thumbnail->GetImageInfo(&info);
        // The decode may be larger than asked, but the thumbnail has exactly the size asked for.
        EXPECT_EQ(info.Width, static_cast<UINT>(c.width));
        EXPECT_EQ(info.Height, static_cast<UINT>(c.height));
        thumbnail->Release();
    }
    image->Release();
}

// A progressive picture wanted at most half its 1/8 size is read up to its first DC scans
// only; the result is within a level or two of the same average over the full 1/8 decode.
TEST_F(ImagingService, ProgressiveEighthStopsAfterTheDcScans) {
    TempFolder folder;
    // At 1/8 this picture is 80 x 60, which makes 40 x 30 exactly half of that and so the largest
    // target that may stop early.
    Pixels picture = makeTestPicture(640, 480);
    ASSERT_TRUE(writePpm(folder.file("in.ppm"), picture));
    std::string out;
    ASSERT_EQ(runCommand("cjpeg -progressive -quality 90 -outfile '" + folder.file("p.jpg") +
                             "' '" + folder.file("in.ppm") + "'",
                         &out),
              0)
        << out;
    // The reference is an 80 x 60 bitmap from djpeg, which has read all the scans. Opening it
    // below at 40 x 30 sends it through the same averaging as the JPEG, so the comparison is not
    // disturbed by a different scaler.
    ASSERT_EQ(runCommand("djpeg -scale 1/8 -bmp -outfile '" + folder.file("eighth.bmp") + "' '" +
                             folder.file("p.jpg") + "'",
                         &out),
              0);
    // The full 1/8 decode, averaged the same way.
    IImage* eighth = open(folder.file("eighth.bmp"));
    ASSERT_NE(eighth, nullptr);
    Pixels full;
    ASSERT_TRUE(bitmapPixels(eighth, 40, 30, PixelFormat24bppRGB, full));
    eighth->Release();
    IImage* image = open(folder.file("p.jpg"));
    ASSERT_NE(image, nullptr);
    Pixels dc;
    ASSERT_TRUE(bitmapPixels(image, 40, 30, PixelFormat24bppRGB, dc));
    EXPECT_TRUE(lastDecodeReport().jpegFirstScanOnly);
    EXPECT_EQ(lastDecodeReport().jpegScaleDenominator, 8);
    double mean = 0;
    const int worst = maxDifference(dc, full, &mean);
    EXPECT_LE(worst, 4);
    EXPECT_LT(mean, 1.0);
    std::printf("first DC scans against the full 1/8 decode: max %d, mean %.3f levels\n", worst,
                mean);
    // Wanted larger than half the 1/8 picture, or larger than it, the AC scans are read too.
    ASSERT_TRUE(bitmapPixels(image, 41, 30, PixelFormat24bppRGB, dc));
    // 41 is one more than half of 80. The 1/8 picture still covers the target, so the scale stays
    // at 8 and only the early stop is given up.
    EXPECT_FALSE(lastDecodeReport().jpegFirstScanOnly);
    EXPECT_EQ(lastDecodeReport().jpegScaleDenominator, 8);
    // 81 is one pixel wider than the 1/8 picture, so the decode moves to 1/4, which is 160 x 120.
    ASSERT_TRUE(bitmapPixels(image, 81, 60, PixelFormat24bppRGB, dc));
    EXPECT_FALSE(lastDecodeReport().jpegFirstScanOnly);
    EXPECT_EQ(lastDecodeReport().jpegScaleDenominator, 4);
    image->Release();
}

// A picture far too large to hold opens fitted to a screen: rows stream into the average.
TEST_F(ImagingService, LargePictureStreamsWithinTheMemoryLimit) {
    TempFolder folder;
    // One row is made and copied 6000 times, so the picture varies across but not down. A result
    // row that differs from another then points to a fault in the streaming.
    Pixels row = makeTestPicture(6000, 1);
    Pixels big;
    big.width = 6000;
    big.height = 6000;
    big.bytes.resize(static_cast<size_t>(6000) * 6000 * 3);
    for (int y = 0; y < 6000; ++y)
        std::memcpy(big.bytes.data() + static_cast<size_t>(y) * 18000, row.bytes.data(), 18000);
    const std::string path = folder.file("big.png");
    ASSERT_TRUE(writePicture(factory, path, big, u"image/png"));
    // clear alone keeps the capacity; shrink_to_fit asks for the 108 MB to be given back before
    // the decode starts.
    big.bytes.clear();
    big.bytes.shrink_to_fit();
    const uint64_t limit = imagingMemoryLimit();
    setImagingMemoryLimit(16u << 20); // the whole picture would need 108 MB
    IImage* image = open(path);
    ASSERT_NE(image, nullptr);
    Pixels fitted;
    EXPECT_TRUE(bitmapPixels(image, 240, 240, PixelFormat24bppRGB, fitted));
    EXPECT_EQ(fitted.width, 240);
    // The row varies only across: every row of the result is the same.
    EXPECT_EQ(std::memcmp(fitted.at(0, 0), fitted.at(0, 239), 240 * 3), 0);
    // At its own size it is refused cleanly.
    IBitmapImage* whole = nullptr;
    // Creating the bitmap succeeds even at a size over the limit, because the pixels are first
    // needed by LockBits, and that is where the refusal shows. As the lock failed, there is
    // nothing to unlock.
    ASSERT_EQ(factory->CreateBitmapFromImage(image, 6000, 6000, PixelFormat24bppRGB,
                                             InterpolationHintDefault, &whole),
              S_OK);
    BitmapData data{};
    EXPECT_EQ(whole->LockBits(nullptr, ImageLockModeRead, PixelFormatDontCare, &data),
              E_OUTOFMEMORY);
    whole->Release();
    image->Release();
    // An interlaced picture needs all of itself: refused under a limit below that.
    setImagingMemoryLimit(2000);
    image = open(testdataPath("pngsuite/basi2c08.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(bitmapPixels(image, 16, 16, PixelFormat24bppRGB, fitted));
    image->Release();
    // Later tests in this process decode under the limit that was in force before.
    setImagingMemoryLimit(limit);
}

// A JPEG's embedded EXIF thumbnail serves the thumbnails it covers.
TEST_F(ImagingService, ExifThumbnailServesSmallThumbnails) {
    TempFolder folder;
    ASSERT_TRUE(writePpm(folder.file("main.ppm"), makeTestPicture(800, 600)));
    ASSERT_TRUE(writePpm(folder.file("thumb.ppm"), makeTestPicture(160, 120)));
    ASSERT_EQ(runCommand("cjpeg -outfile '" + folder.file("main.jpg") + "' '" +
                         folder.file("main.ppm") + "'"),
              0);
    ASSERT_EQ(runCommand("cjpeg -outfile '" + folder.file("thumb.jpg") + "' '" +
                         folder.file("thumb.ppm") + "'"),
              0);
    const std::string main = readHostFile(folder.file("main.jpg"));
    const std::string thumb = readHostFile(folder.file("thumb.jpg"));
    // APP1 "Exif": a little-endian TIFF header, IFD0 with no entries, IFD1 naming the
    // thumbnail's offset (tag 0x201) and length (tag 0x202), then the thumbnail itself.
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    // Low byte first, as the "II" at the start of the TIFF header announces; le32 puts two of
    // these together, low half first.
    auto le16 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    // The header takes 8 bytes and an empty IFD0 takes 6, a count of 2 and a next offset of 4, so
    // IFD1 starts at 14.
    tiff += le16(0) + le32(14); // IFD0: no entries, next IFD at 14
    // IFD1 is a count of 2 bytes, two entries of 12 and a next offset of 4, which puts the
    // thumbnail at 14 + 30 = 44. A further entry would move it by 12.
    const uint32_t thumbAt = 14 + 2 + 2 * 12 + 4;
    // Each entry is a tag, the type 4 for a 32-bit number, a count of one and the value itself.
    // The closing zero says that no IFD follows.
    tiff += le16(2) + le16(0x201) + le16(4) + le32(1) + le32(thumbAt) + le16(0x202) + le16(4) +
            le32(1) + le32(static_cast<uint32_t>(thumb.size())) + le32(0);
    tiff += thumb;
    // Offsets inside the TIFF data count from its own header, so the six bytes put in front here
    // do not change them.
    std::string app1 = std::string("Exif\0\0", 6) + tiff;
    // The length of a JPEG segment includes its own two bytes but not the marker. It is a 16-bit
    // number, so app1 may be at most 65533 bytes long.
    const size_t segment = app1.size() + 2;
    // The segment goes in right after the two-byte start marker of the main picture. Its length is
    // written high byte first, unlike the numbers in the TIFF data.
    std::string file = main.substr(0, 2) + "\xFF\xE1" +
                       std::string{static_cast<char>(segment >> 8), static_cast<char>(segment)} +
                       app1 + main.substr(2);
    writeHostFile(folder.file("exif.jpg"), file);
    IImage* image = open(folder.file("exif.jpg"));
    ASSERT_NE(image, nullptr);
    IImage* small = nullptr;
    // 77 x 58 lies within the embedded 160 x 120, so the main picture need not be decoded.
    ASSERT_EQ(image->GetThumbnail(77, 58, &small), S_OK);
    EXPECT_TRUE(lastDecodeReport().embeddedThumbnail);
    small->Release();
    ASSERT_EQ(image->GetThumbnail(200, 150, &small), S_OK); // larger than the embedded one
    EXPECT_FALSE(lastDecodeReport().embeddedThumbnail);
    small->Release();
    image->Release();
}

TEST_F(ImagingService, DrawScalesIntoADibSection) {
    IImage* image = open(testdataPath("bmpsuite/g/rgb24.bmp"));
    ASSERT_NE(image, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // A positive height makes the DIB bottom-up: the first row in memory is the lowest on screen.
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 50;
    info.bmiHeader.biHeight = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // The earlier bitmap is kept to be selected again at the end, because a bitmap must not be
    // deleted while a DC holds it.
    HGDIOBJ old = SelectObject(dc, dib);
    // Drawn partly outside the bitmap: clipped, the rest untouched.
    RECT r{-10, 20, 30, 60};
    // The target is 40 x 40, of which columns 0 to 29 and rows 20 to 39 fall on the 50 x 40
    // bitmap.
    ASSERT_EQ(image->Draw(dc, &r, nullptr), S_OK);
    Pixels whole;
    // The same picture at the same 40 x 40 through the bitmap route is the reference, so drawing
    // has to scale to the full target and clip afterwards, not squeeze the picture into the
    // visible part.
    ASSERT_TRUE(bitmapPixels(image, 40, 40, PixelFormat24bppRGB, whole));
    const auto* rows = static_cast<const uint8_t*>(bits);
    // 50 pixels take 150 bytes, and DIB rows are padded to a multiple of 4.
    const int rowBytes = 152;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            // Row y from the top is row 39 - y in memory.
            const uint8_t* p = rows + (39 - y) * rowBytes + x * 3;
            if (y >= 20 && x < 30) {
                // The target starts 10 columns left of the bitmap and 20 rows down, so bitmap
                // pixel (0, 20) is pixel (10, 0) of the scaled picture.
                ASSERT_EQ(std::memcmp(p, whole.at(x + 10, y - 20), 3), 0) << x << "," << y;
            } else {
                // The memory of a new DIB section is zero, so any other value here was drawn
                // outside the target.
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            }
        }
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    image->Release();
}
} // namespace
