/*
 * Keeps memory blocks in one table under made-up handle values and runs byte streams over them. A
 * stream holds just the handle, its own length and a position; it locks the block anew for each
 * transfer, because growing a block may move its bytes. blockLock guards the table, the records
 * and the handle counter, but not a stream's own fields. The mutex is not recursive, so code
 * holding it must use findBlock and not the Global calls, which take it themselves.
 */
#include "platform/stream.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/error.h"

const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
struct GlobalBlock {
    void* bytes = nullptr;
    size_t size = 0;
    // Counts GlobalLock calls not yet undone. Only GlobalUnlock reads it; resizing and freeing go
    // ahead whatever it says.
    int locks = 0;
};

std::mutex blockLock;
// Never destroyed: blocks may be freed by objects that end after the program's statics.
std::unordered_map<uintptr_t, GlobalBlock>& blocks() {
    static auto* table = new std::unordered_map<uintptr_t, GlobalBlock>();
    return *table;
}
// Block handles of their own range, stepping by 4 and never reused.
uintptr_t nextBlock = 0x80000;

// The caller must hold blockLock for the lookup and for as long as it uses the record, since
// GlobalFree erases records under that lock.
GlobalBlock* findBlock(HGLOBAL block) {
    auto it = blocks().find(reinterpret_cast<uintptr_t>(block));
    return it == blocks().end() ? nullptr : &it->second;
}

// Grows a block to at least bytes (contents kept, new bytes zero).
bool resizeBlock(HGLOBAL block, size_t bytes) {
    std::lock_guard<std::mutex> lock(blockLock);
    GlobalBlock* b = findBlock(block);
    if (b == nullptr) return false;
    // Sets the exact size, so a smaller value would shrink the block; the stream methods call this
    // only when they need more than GlobalSize reports.
    if (bytes == b->size) return true;
    // Asks for at least one byte, because realloc with size 0 may free the block and return null.
    // On failure the old bytes and record stay valid.
    void* grown = std::realloc(b->bytes, bytes == 0 ? 1 : bytes);
    if (grown == nullptr) return false;
    if (bytes > b->size) std::memset(static_cast<char*>(grown) + b->size, 0, bytes - b->size);
    b->bytes = grown;
    b->size = bytes;
    return true;
}

// Two lengths matter here: the block's size is the room available, while size_ is how much of it
// counts as content. Writes and SetSize enlarge the block when needed but never shrink it.
class HGlobalStream final : public IStream {
  public:
    HGlobalStream(HGLOBAL block, bool deleteOnRelease, size_t size)
        : block_(block), deleteOnRelease_(deleteOnRelease), size_(size) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IStream>(this, iid, IID_IStream, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        ULONG left = references_.release();
        if (left == 0) {
            // The block must go before the object does, as the handle is one of its members.
            // Without the flag, the block outlives the stream and its owner frees it.
            if (deleteOnRelease_) GlobalFree(block_);
            delete this;
        }
        return left;
    }

    HRESULT Read(void* buffer, ULONG bytes, ULONG* bytesRead) override {
        if (bytesRead != nullptr) *bytesRead = 0;
        if (buffer == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        // Seek may leave the position past the end; testing first keeps the unsigned subtraction
        // from wrapping. With size 10 and position 8, a request for 5 bytes gets 2; at position 12
        // it gets 0.
        size_t available = position_ < size_ ? size_ - position_ : 0;
        size_t n = bytes < available ? bytes : available;
        if (n > 0) {
            const char* data = static_cast<const char*>(GlobalLock(block_));
            if (data == nullptr) return E_FAIL;
            std::memcpy(buffer, data + position_, n);
            GlobalUnlock(block_);
        }
        position_ += n;
        if (bytesRead != nullptr) *bytesRead = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* bytesWritten) override {
        if (bytesWritten != nullptr) *bytesWritten = 0;
        if (buffer == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        // An empty write ends here, so it does not extend the stream even when the position lies
        // past the end.
        if (bytes == 0) return S_OK;
        size_t end = position_ + bytes;
        // An unsigned sum smaller than its operand has wrapped; without this test the size check
        // below would pass and the copy would run outside the block.
        if (end < position_) return STG_E_MEDIUMFULL;
        // Must precede GlobalLock, since growing can move the bytes. Writing 4 bytes at position 8
        // of a 10-byte block grows it to 12.
        if (end > GlobalSize(block_) && !resizeBlock(block_, end)) return STG_E_MEDIUMFULL;
        char* data = static_cast<char*>(GlobalLock(block_));
        if (data == nullptr) return E_FAIL;
        std::memcpy(data + position_, buffer, bytes);
        GlobalUnlock(block_);
        position_ = end;
        // Overwriting inside the content leaves the length alone; only a write ending beyond it
        // moves the end.
        if (end > size_) size_ = end;
        if (bytesWritten != nullptr) *bytesWritten = bytes;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(size_);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        int64_t target = 0;
        // Works in signed 64 bits so that backward moves can be checked: size 10 with a move of -3
        // from the end gives 7, while -1 from the start is refused. A refused seek changes neither
        // the position nor *newPosition.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        // A target past the end is accepted. Reads there give 0 bytes, and the block grows only if
        // a later write needs it.
        position_ = static_cast<size_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        // Matters where size_t is narrower than 64 bits; the cast below would otherwise drop the
        // high bits.
        if (size.QuadPart > SIZE_MAX) return STG_E_MEDIUMFULL;
        size_t n = static_cast<size_t>(size.QuadPart);
        if (n > GlobalSize(block_) && !resizeBlock(block_, n)) return STG_E_MEDIUMFULL;
        // Shrinking moves just the logical end: the block keeps its room and old bytes, and the
        // position stays even if it is now past the end.
        size_ = n;
        return S_OK;
    }

    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    // A memory stream holds no other copy: what is written is its content at once.
    HRESULT Commit(DWORD) override { return S_OK; }
    // Writes go straight into the block and no earlier state is kept, so this succeeds without
    // undoing them.
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        // Reports the content length, which can be less than GlobalSize of the block after SetSize
        // has shortened the stream.
        stat->cbSize.QuadPart = size_;
        return S_OK;
    }

    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    HGLOBAL block() const { return block_; }

  private:
    ComReferenceCount references_;
    HGLOBAL block_;
    bool deleteOnRelease_;
    size_t size_;
    size_t position_ = 0;
};
} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    // Only GMEM_ZEROINIT affects the allocation. A zero-byte request still takes one byte, as
    // malloc(0) may return null and look like a failure; the recorded size remains 0.
    void* data = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1)
                                              : std::malloc(bytes == 0 ? 1 : bytes);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(blockLock);
    uintptr_t value = nextBlock;
    nextBlock += 4;
    try {
        // Inserting can throw when memory runs out. The table does not own the bytes yet, so the
        // handler frees them.
        blocks()[value] = GlobalBlock{data, bytes, 0};
    } catch (...) {
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(value);
}

// The returned pointer holds until the block is resized or freed; the mutex is released on return
// and does not protect the bytes.
void* GlobalLock(HGLOBAL block) {
    std::lock_guard<std::mutex> lock(blockLock);
    GlobalBlock* b = findBlock(block);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++b->locks;
    return b->bytes;
}

BOOL GlobalUnlock(HGLOBAL block) {
    std::lock_guard<std::mutex> lock(blockLock);
    GlobalBlock* b = findBlock(block);
    // FALSE covers an unknown handle, a block that was not locked and the release of the last
    // lock. After two locks, the first unlock answers TRUE and the second FALSE.
    if (b == nullptr || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL block) {
    std::lock_guard<std::mutex> lock(blockLock);
    GlobalBlock* b = findBlock(block);
    // An unknown handle and an empty block both give 0, so this cannot serve as a validity test.
    return b == nullptr ? 0 : b->size;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    std::lock_guard<std::mutex> lock(blockLock);
    auto it = blocks().find(reinterpret_cast<uintptr_t>(block));
    if (it == blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    // The record has no destructor for its bytes, so they are freed here before erasing it loses
    // the pointer.
    std::free(it->second.bytes);
    blocks().erase(it);
    return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (stream == nullptr) return E_INVALIDARG;
    *stream = nullptr;
    size_t size = 0;
    if (block == nullptr) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (block == nullptr) return E_OUTOFMEMORY;
    } else {
        // The lock serves as a probe that the handle is live, which GlobalSize cannot tell; even
        // an empty block has a non-null address.
        if (GlobalLock(block) == nullptr) return E_INVALIDARG;
        GlobalUnlock(block);
        size = GlobalSize(block);
    }
    auto* made = new (std::nothrow) HGlobalStream(block, deleteOnRelease != FALSE, size);
    if (made == nullptr) return E_OUTOFMEMORY;
    *stream = made;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
    if (stream == nullptr || block == nullptr) return E_INVALIDARG;
    // Other implementations of IStream have no block to give and are refused. The handle returned
    // is still the stream's, and is freed with it when deleteOnRelease was set.
    auto* ours = dynamic_cast<HGlobalStream*>(stream);
    if (ours == nullptr) return E_INVALIDARG;
    *block = ours->block();
    return S_OK;
}
