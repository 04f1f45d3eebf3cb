/*
 * Gives access to a contact's picture through three reference-counted objects: the application
 * finds a contact and makes an item, and the item opens a stream on its picture. The expected
 * order is Logon, GetItemFromOidEx, OpenProperty, Write, Commit, Save. The stream works on its own
 * copy of the bytes; Commit passes that copy to the item, and Save puts it into the card. An item
 * knows its contact by file name alone and goes back to the store whenever it needs the card. The
 * stream holds a reference on its item, so the item may be released while the stream is still
 * open.
 */
#include "platform/pim/pim_objects.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/pim/contacts_store.h"

const CLSID CLSID_Application = {
    0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_IPOutlookApp2 = {
    0xAF7D0DC7, 0x3D35, 0x424B, {0xAA, 0x60, 0x27, 0xA3, 0x8B, 0x8B, 0x62, 0x9E}};
// Our own identity for the item interface.
const IID IID_IItem = {
    0x6E2F5A3C, 0x8D41, 0x4B7A, {0x9C, 0x0E, 0x5A, 0x1D, 0x7B, 0x3F, 0x2E, 0x91}};

namespace {

// Holds at most one picture waiting to be saved. A later commit replaces an earlier one, and
// streams opened for reading in between start with the waiting picture, not the one on disk.
class ContactItem final : public IItem {
  public:
    explicit ContactItem(std::u16string fileName) : fileName_(std::move(fileName)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IItem>(this, iid, IID_IItem, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        const ULONG left = references_.release();
        if (left == 0) delete this;
        return left;
    }

    // These overrides only make the class complete. A method's slot is fixed by its place in the
    // interface declaration, so the order here has no effect, while reordering the interface would
    // break callers that go by slot.
    HRESULT unusedSlot3() override { return E_NOTIMPL; }
    HRESULT unusedSlot4() override { return E_NOTIMPL; }
    HRESULT unusedSlot6() override { return E_NOTIMPL; }
    HRESULT unusedSlot7() override { return E_NOTIMPL; }
    HRESULT unusedSlot8() override { return E_NOTIMPL; }
    HRESULT unusedSlot9() override { return E_NOTIMPL; }
    HRESULT unusedSlot10() override { return E_NOTIMPL; }

    HRESULT Save() override {
        // The lock is held through the file work, so a commit from another thread cannot arrive
        // between the write and the clearing below and be lost.
        std::lock_guard<std::mutex> hold(lock_);
        if (!pictureCommitted_) return S_OK;
        try {
            VCard card;
            VCardError why = VCardError::None;
            if (!readContactCard(fileName_, card, &why)) {
                // A reason of None means the file could not be reached or read, and the system
                // error tells why. Any other reason is about the card's content or memory, where
                // the last error may be left over from something else.
                if (why == VCardError::None) return HRESULT_FROM_WIN32(GetLastError());
                return why == VCardError::OutOfMemory ? E_OUTOFMEMORY : E_FAIL;
            }
            if (!setVCardPhoto(card, picture_)) return E_INVALIDARG;
            if (!writeContactCard(fileName_, card)) return HRESULT_FROM_WIN32(GetLastError());
            // Reached only after a successful write. On every earlier failure the picture stays
            // committed, so the caller can simply call Save again.
            pictureCommitted_ = false;
            picture_.clear();
            return S_OK;
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT OpenProperty(CEPROPID property, DWORD access, IStream** stream) override;

    // The stream's content becomes the picture the next Save writes.
    HRESULT commitPicture(const std::string& bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        try {
            // The copy comes before the flag: if it runs out of memory, the item does not claim a
            // new commit.
            picture_ = bytes;
            pictureCommitted_ = true;
            return S_OK;
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
    }

    // The picture a reader sees: a committed one not yet saved, else the card's own.
    std::string currentPicture() {
        std::lock_guard<std::mutex> hold(lock_);
        // A committed empty picture is returned as empty too, so a removal that is not yet saved
        // already shows to readers.
        if (pictureCommitted_) return picture_;
        std::string bytes;
        VCard card;
        if (readContactCard(fileName_, card) && vcardPhoto(card, &bytes) == VCardPhoto::Inline)
            return bytes;
        return std::string();
    }

  private:
    ComReferenceCount references_;
    // Guards picture_ and pictureCommitted_. It is not recursive, so a method that holds it must
    // not call Save, commitPicture or currentPicture.
    std::mutex lock_;
    std::u16string fileName_;
    bool pictureCommitted_ = false;
    std::string picture_;
};

// An in-memory stream over content_ with one position shared by reading and writing. Changes reach
// the item only through Commit; a stream released without it leaves the item's picture as it was.
class PictureStream final : public IStream {
  public:
    PictureStream(ContactItem* item, DWORD access, std::string content)
        : item_(item), access_(access), content_(std::move(content)) {
        item_->AddRef();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IStream>(this, iid, IID_IStream, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        const ULONG left = references_.release();
        if (left == 0) {
            // May destroy the item, if the caller has already given up its own reference.
            item_->Release();
            delete this;
        }
        return left;
    }

    HRESULT Read(void* buffer, ULONG bytes, ULONG* bytesRead) override {
        if (bytesRead != nullptr) *bytesRead = 0;
        if ((access_ & GENERIC_READ) == 0) return STG_E_ACCESSDENIED;
        if (buffer == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        // With 10 bytes of content and the position at 8, a request for 5 yields 2. At or past the
        // end the result is S_OK with a count of 0, so a reader finds the end by the count. The
        // test for n below is needed because string::copy throws when the position lies beyond the
        // content.
        const size_t available = position_ < content_.size() ? content_.size() - position_ : 0;
        const size_t n = bytes < available ? bytes : available;
        if (n != 0) content_.copy(static_cast<char*>(buffer), n, position_);
        position_ += n;
        if (bytesRead != nullptr) *bytesRead = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* bytesWritten) override {
        if (bytesWritten != nullptr) *bytesWritten = 0;
        if ((access_ & GENERIC_WRITE) == 0) return STG_E_ACCESSDENIED;
        if (buffer == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        if (bytes == 0) return S_OK;
        // The position is tested first because the subtraction is unsigned and would wrap if a
        // Seek had gone past the limit. A write that does not fit is refused whole, not cut short.
        if (position_ > maxVCardPhotoBytes || bytes > maxVCardPhotoBytes - position_)
            return STG_E_MEDIUMFULL;
        try {
            const size_t end = position_ + bytes;
            // Seek may leave the position beyond the end, and the gap is then filled with zeros:
            // with 10 bytes of content and the position at 15, writing 4 bytes makes 19, of which
            // bytes 10 to 14 are zero. The content grows here but does not shrink.
            if (end > content_.size()) content_.resize(end);
            content_.replace(position_, bytes, static_cast<const char*>(buffer), bytes);
            position_ = end;
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        if (bytesWritten != nullptr) *bytesWritten = bytes;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<int64_t>(position_);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<int64_t>(content_.size());
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        int64_t target = 0;
        // With 100 bytes of content, a move of -30 from the end gives 70. A target below zero or
        // an overflow is refused and the position stays where it was; a target past the end is
        // allowed.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }

    // Cuts the content or extends it with zeros, without moving the position. It is needed when a
    // shorter picture is written over a longer one: 3000 bytes written over 5000 would leave 2000
    // old bytes at the end.
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if ((access_ & GENERIC_WRITE) == 0) return STG_E_ACCESSDENIED;
        if (size.QuadPart > maxVCardPhotoBytes) return STG_E_MEDIUMFULL;
        try {
            content_.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }

    // Only a picture the card can name is taken (or nothing, which removes the picture).
    HRESULT Commit(DWORD) override {
        if ((access_ & GENERIC_WRITE) == 0) return STG_E_ACCESSDENIED;
        if (!content_.empty() && vcardPhotoType(content_) == nullptr) return E_INVALIDARG;
        // The item takes the whole content, not just what was written since the last commit, and
        // the stream can be used further afterwards.
        return item_->commitPicture(content_);
    }

    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        stat->cbSize.QuadPart = content_.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  private:
    ComReferenceCount references_;
    // A counted reference, taken in the constructor and given back when the last reference to the
    // stream goes.
    ContactItem* item_;
    DWORD access_;
    std::string content_;
    uint64_t position_ = 0;
};

HRESULT ContactItem::OpenProperty(CEPROPID property, DWORD access, IStream** stream) {
    if (stream == nullptr) return E_POINTER;
    *stream = nullptr;
    if (property != PIMPR_PICTURE) return E_INVALIDARG;
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0) return E_INVALIDARG;
    try {
        std::string content;
        // A write-only stream starts empty, so committing it without a Write removes the picture.
        // currentPicture takes the item's lock itself, so the lock must not be held here.
        if ((access & GENERIC_READ) != 0) content = currentPicture();
        auto* made = new (std::nothrow) PictureStream(this, access, std::move(content));
        if (made == nullptr) return E_OUTOFMEMORY;
        *stream = made;
        return S_OK;
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

class PimApplication final : public IPOutlookApp2 {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return queryOneInterface<IPOutlookApp2>(this, iid, IID_IPOutlookApp2, object);
    }
    ULONG AddRef() override { return references_.add(); }
    ULONG Release() override {
        const ULONG left = references_.release();
        if (left == 0) delete this;
        return left;
    }

    HRESULT unusedSlot3() override { return E_NOTIMPL; }
    HRESULT unusedSlot4() override { return E_NOTIMPL; }
    HRESULT unusedSlot5() override { return E_NOTIMPL; }
    HRESULT unusedSlot6() override { return E_NOTIMPL; }

    // The session is a flag, not a count: one Logoff ends it after several Logons. It is checked
    // only when an item is asked for, so items already handed out go on working.
    HRESULT Logon(HWND) override {
        loggedOn_ = true;
        return S_OK;
    }
    HRESULT Logoff() override {
        loggedOn_ = false;
        return S_OK;
    }

    HRESULT unusedSlot9() override { return E_NOTIMPL; }
    HRESULT unusedSlot10() override { return E_NOTIMPL; }
    HRESULT unusedSlot11() override { return E_NOTIMPL; }
    HRESULT unusedSlot12() override { return E_NOTIMPL; }
    HRESULT unusedSlot13() override { return E_NOTIMPL; }
    HRESULT unusedSlot14() override { return E_NOTIMPL; }
    HRESULT unusedSlot15() override { return E_NOTIMPL; }
    HRESULT unusedSlot16() override { return E_NOTIMPL; }
    HRESULT unusedSlot17() override { return E_NOTIMPL; }
    HRESULT unusedSlot18() override { return E_NOTIMPL; }
    HRESULT unusedSlot19() override { return E_NOTIMPL; }
    HRESULT unusedSlot20() override { return E_NOTIMPL; }
    HRESULT unusedSlot21() override { return E_NOTIMPL; }
    HRESULT unusedSlot22() override { return E_NOTIMPL; }
    HRESULT unusedSlot23() override { return E_NOTIMPL; }
    HRESULT unusedSlot24() override { return E_NOTIMPL; }
    HRESULT unusedSlot25() override { return E_NOTIMPL; }
    HRESULT unusedSlot26() override { return E_NOTIMPL; }
    HRESULT unusedSlot27() override { return E_NOTIMPL; }

    HRESULT GetItemFromOidEx(CEOID oid, DWORD, IItem** item) override {
        if (item == nullptr) return E_POINTER;
        *item = nullptr;
        if (!loggedOn_) return E_FAIL;
        try {
            ContactEntry contact;
            if (!findContact(oid, contact)) return PIM_E_NOTFOUND;
            // The item keeps the file name and not the number, so later changes to the numbering
            // of the folder do not turn it to another contact.
            auto* made = new (std::nothrow) ContactItem(std::move(contact.fileName));
            if (made == nullptr) return E_OUTOFMEMORY;
            *item = made;
            return S_OK;
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
    }

  private:
    ComReferenceCount references_;
    bool loggedOn_ = false;
};

} // namespace

HRESULT createPimApplication(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto* app = new (std::nothrow) PimApplication();
    if (app == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = app->QueryInterface(iid, object);
    // Gives up the reference held since creation. After a successful query the caller's reference
    // remains; after a failed one this destroys the object.
    app->Release();
    return hr;
}
