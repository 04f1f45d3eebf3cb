// Handing the export file to a contact's picture stream: what reaches the stream, and which
// outcomes count as stored.
#include <string>

#include <gtest/gtest.h>

#include "actions/contact_picture.h"
#include "platform/device_fs.h"
#include "test_device.h"

namespace {

// A picture stream that records what it is given and can be told to fail or to take less.
class RecordingStream final : public IStream {
  public:
    HRESULT setSizeResult = S_OK;
    ULONG writeLimit = ~0u; // Write takes at most this many bytes (and still succeeds)
    std::string bytes;
    // All bits set means that SetSize was not called, which keeps that case apart from a size of 0
    // set for an empty file.
    uint64_t sizeSet = ~0ull;
    int commits = 0;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is a constant and nothing is deleted, because the tests keep the stream as a local
    // variable.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* buffer, ULONG n, ULONG* written) override {
        // The limit holds for each call, not for the total. A copy that carried on after a short
        // write would therefore collect more than the limit.
        const ULONG taken = n < writeLimit ? n : writeLimit;
        bytes.append(static_cast<const char*>(buffer), taken);
        if (written != nullptr) *written = taken;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        // Recorded before the result is returned, so a refused size can still be checked.
        sizeSet = size.QuadPart;
        return setSizeResult;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD flags) override {
        EXPECT_EQ(flags, STGC_DEFAULT);
        ++commits;
        return S_OK;
    }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

} // namespace

// Runs the copy against one stream per case and checks the result, the bytes, the commits and the
// size together. A commit is expected only where the whole file, even an empty one, has reached
// the stream.
TEST(ContactPicture, FileReachesTheStreamWholeOrNotAsStored) {
    TestDevice device;
    // 70004 bytes are more than 64 KiB, so a copy in blocks of that size or smaller needs more
    // than one write.
    const std::string content = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(70000, 'c');
    writeHostFile(device.program() + "/zyvc.jpg", content);
    writeHostFile(device.program() + "/empty.jpg", "");
    const std::u16string file = u"\\Program Files\\ZAZ\\zyvc.jpg";
    // In the failing cases the stream shows how far the copy got: a missing file leaves it
    // untouched, a refused size stops it before the first byte, and a short write ends it after
    // 1000 bytes. That last one must come back as a full medium although Write itself returned
    // S_OK.
    struct Case {
        const char* name;
        std::u16string path;
        bool setSize;
        HRESULT setSizeResult;
        ULONG writeLimit;
        HRESULT result;
        size_t bytesWritten;
        int commits;
    } cases[] = {
        {"whole file", file, true, S_OK, ~0u, S_OK, content.size(), 1},
        {"without the size", file, false, S_OK, ~0u, S_OK, content.size(), 1},
        {"an empty file", u"\\Program Files\\ZAZ\\empty.jpg", true, S_OK, ~0u, S_OK, 0, 1},
        {"no file", u"\\Program Files\\ZAZ\\none.jpg", true, S_OK, ~0u, E_INVALIDARG, 0, 0},
        {"the size refused", file, true, STG_E_MEDIUMFULL, ~0u, STG_E_MEDIUMFULL, 0, 0},
        {"only part taken", file, true, S_OK, 1000, STG_E_MEDIUMFULL, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, so that bytes and commits do not add up across cases.
        RecordingStream stream;
        stream.setSizeResult = c.setSizeResult;
        stream.writeLimit = c.writeLimit;
        EXPECT_EQ(copyFileToStream(c.path.c_str(), &stream, c.setSize), c.result);
        EXPECT_EQ(stream.bytes.size(), c.bytesWritten);
        if (c.bytesWritten == content.size()) {
            EXPECT_EQ(stream.bytes, content);
        }
        EXPECT_EQ(stream.commits, c.commits);
        // A refused size still counts as set, since the stream records the attempt. Only a missing
        // file or a copy without the size must leave the mark of no call.
        if (c.setSize && c.result != E_INVALIDARG) {
            EXPECT_EQ(stream.sizeSet, c.path == file ? content.size() : 0u);
        } else {
            EXPECT_EQ(stream.sizeSet, ~0ull);
        }
    }
    // A null path or stream gives E_FAIL, unlike the E_INVALIDARG of a path that names no file.
    RecordingStream stream;
    EXPECT_EQ(copyFileToStream(nullptr, &stream, true), E_FAIL);
    EXPECT_EQ(copyFileToStream(file.c_str(), nullptr, true), E_FAIL);
    EXPECT_EQ(setItemPicture(nullptr, file.c_str()), E_FAIL);
}
