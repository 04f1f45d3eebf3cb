// Movable memory blocks (GlobalAlloc and its calls) and IStream, the byte stream objects
// hand each other; CreateStreamOnHGlobal makes one over a memory block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// A block of bytes named by a handle; GlobalLock answers where its bytes lie (null for a
// handle that is not a live block). Null with ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Null when the block is freed; the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL block);

union LARGE_INTEGER {
    int64_t QuadPart;
};
union ULARGE_INTEGER {
    uint64_t QuadPart;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr DWORD STGC_DEFAULT = 0;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);

extern const IID IID_IStream;

// The part of a stream's description the program uses.
struct STATSTG {
    ULARGE_INTEGER cbSize;
};

// The methods in the order objects lay them out: Read 3, Write 4, Seek 5, SetSize 6, CopyTo 7,
// Commit 8, Revert 9, LockRegion 10, UnlockRegion 11, Stat 12, Clone 13.
struct IStream : IUnknown {
    // Reads up to bytes from the current position; *bytesRead (when given) gets how many.
    // Reading at the end answers S_OK with 0 bytes.
    virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* bytesRead) = 0;
    // Writes at the current position, growing the stream as needed.
    virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* bytesWritten) = 0;
    // Moves the position; a position before the start is STG_E_INVALIDFUNCTION.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* bytesRead,
                           ULARGE_INTEGER* bytesWritten) = 0;
    // Makes what was written the stream's lasting content (STGC_DEFAULT).
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

  protected:
    ~IStream() = default;
};

// A stream over a movable block: its bytes are the block's, the stream's size starts at the
// block's size. A null block makes a new empty one. With deleteOnRelease the block is freed
// when the stream ends.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The block a stream made by CreateStreamOnHGlobal works on.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);
