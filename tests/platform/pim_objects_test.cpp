// The address book's objects and the contact chooser, reached the way the program reaches
// them: CoCreateInstance, the methods' slots, and pimstore.dll's ordinal 12.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/module_loader.h"
#include "platform/file.h"
#include "platform/pim/contact_chooser.h"
#include "platform/pim/contacts_store.h"
#include "platform/pim/pim_objects.h"
#include "platform/wide_string.h"
#include "test_device.h"

namespace {

// The tests compare the whole file with this text, so a rewrite that changed no more than a line
// break would show.
const std::string annaCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nTEL:1\r\nEND:VCARD\r\n";
// 5004 bytes that begin with the JPEG marker FF D8 FF. Commit refuses bytes that do not look like
// a picture, so the start matters; the rest is filler.
const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'p');

// A contacts folder with Anna (anna.vcf) and Bo (bo.vcf), and COM for the test's thread.
class PimObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = device_.root() + "/My Documents/Contacts";
        writeHostFile(folder_ + "/anna.vcf", annaCard);
        writeHostFile(folder_ + "/bo.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nEND:VCARD\r\n");
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    // Clears the chooser's state, which outlives the fixture. The posted "cancel" is used up by
    // the one call below, and because a script answer goes before the hook, that call does not
    // reach a hook a test left set.
    void TearDown() override {
        setPendingContactAnswer("cancel");
        ContactChooserRequest drain;
        // The chooser checks this field first of all for 52; with 48 it answers E_INVALIDARG.
        drain.size = 52;
        chooseContact(&drain); // no answer is left for the next test
        setContactChooserHook(nullptr);
        CoUninitialize();
    }
    std::string annaFile() const { return readHostFile(folder_ + "/anna.vcf"); }
    // Gives the caller a reference that it must release. When creation fails the result is null,
    // so callers assert on it before use; a failed Logon is reported but the object still comes
    // back.
    IPOutlookApp2* loggedOnApplication() {
        IPOutlookApp2* app = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPOutlookApp2, reinterpret_cast<void**>(&app)),
                  S_OK);
        if (app != nullptr) {
            EXPECT_EQ(app->Logon(nullptr), S_OK);
        }
        return app;
    }

    TestDevice device_;
    std::string folder_;
};

// A method called through its slot of the object's table, as a caller that knows only the
// slot numbers calls it.
template <typename... Args> HRESULT callSlot(void* object, int slot, Args... args) {
    using Method = HRESULT (*)(void*, Args...);
    // The object's first word points to its table of functions. Slots count from 0, and the three
    // methods of IUnknown take 0 to 2.
    void** table = *static_cast<void***>(object);
    // The object goes first, as the hidden this argument. The other parameter types are deduced
    // from the arguments, so callers cast theirs to the method's exact types: a plain 0 would be
    // passed as an int where the method takes a DWORD.
    return reinterpret_cast<Method>(table[slot])(object, args...);
}

// Release returns a count and not an HRESULT, so it has its own function type here. Slot 2 is the
// third method of IUnknown.
ULONG releaseBySlot(void* object) {
    using Method = ULONG (*)(void*);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Method>(table[2])(object);
}

} // namespace

TEST_F(PimObjects, EveryUsedMethodAnswersInItsSlot) {
    // Held as void*, so the calls below depend on the order of the table alone and a method moved
    // to another slot would show.
    void* app = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2, &app),
        S_OK);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(callSlot(app, 7, static_cast<HWND>(nullptr)), S_OK); // Logon
    EXPECT_EQ(callSlot(app, 9), E_NOTIMPL);
    EXPECT_EQ(callSlot(app, 27), E_NOTIMPL);
    void* item = nullptr;
    EXPECT_EQ(callSlot(app, 28, static_cast<CEOID>(contactOidOfFileName(u"anna.vcf")),
                       static_cast<DWORD>(0), &item),
              S_OK); // GetItemFromOidEx
    ASSERT_NE(item, nullptr);
    void* stream = nullptr;
    // Slot 11 takes the arguments of OpenProperty: the property, the access wanted and the place
    // for the stream.
    EXPECT_EQ(callSlot(item, 11, PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream), S_OK);
    ASSERT_NE(stream, nullptr);
    ULARGE_INTEGER size;
    size.QuadPart = picture.size();
    EXPECT_EQ(callSlot(stream, 6, size), S_OK); // SetSize
    ULONG written = 0;
    EXPECT_EQ(callSlot(stream, 4, static_cast<const void*>(picture.data()),
                       static_cast<ULONG>(picture.size()), &written),
              S_OK); // Write
    EXPECT_EQ(written, picture.size());
    EXPECT_EQ(callSlot(stream, 8, STGC_DEFAULT), S_OK); // Commit
    // Commit hands the bytes from the stream to the item. The file changes at the item's Save, in
    // slot 5.
    EXPECT_EQ(annaFile(), annaCard) << "nothing is written before Save";
    EXPECT_EQ(callSlot(item, 5), S_OK); // Save
    EXPECT_EQ(callSlot(item, 3), E_NOTIMPL);
    // A count of 0 shows that this was the last reference, so neither Commit nor Save left one
    // behind.
    EXPECT_EQ(releaseBySlot(stream), 0u);
    EXPECT_EQ(releaseBySlot(item), 0u);
    EXPECT_EQ(callSlot(app, 8), S_OK); // Logoff
    EXPECT_EQ(releaseBySlot(app), 0u);

    VCard card;
    // Reads the file through the store and not through the item, so the check covers what Save
    // really wrote.
    ASSERT_TRUE(readContactCard(u"anna.vcf", card));
    std::string stored;
    ASSERT_EQ(vcardPhoto(card, &stored), VCardPhoto::Inline);
    EXPECT_EQ(stored, picture);
}

TEST_F(PimObjects, OnlyASaveAfterACommitWritesTheCard) {
    IPOutlookApp2* app = loggedOnApplication();
    ASSERT_NE(app, nullptr);
    const CEOID anna = contactOidOfFileName(u"anna.vcf");
    // The pass without a commit comes first and must leave the file as it was, so the second pass
    // starts from the same card.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "written only");
        IItem* item = nullptr;
        ASSERT_EQ(app->GetItemFromOidEx(anna, 0, &item), S_OK);
        IStream* stream = nullptr;
        ASSERT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(picture.data(), static_cast<ULONG>(picture.size()), &written),
                  S_OK);
        if (commit) {
            ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
        }
        // Read back through a second stream before the card is written.
        IStream* reader = nullptr;
        // The second stream sees what the item holds, not what the first stream has buffered.
        // Anna's card has no picture, so the size is 0 before a commit and 5004 after it.
        ASSERT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &reader), S_OK);
        STATSTG stat;
        ASSERT_EQ(reader->Stat(&stat, 0), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, commit ? picture.size() : 0u);
        reader->Release();
        // Save succeeds in both passes: having nothing committed is no error. The writing stream
        // is still open at this point.
        EXPECT_EQ(item->Save(), S_OK);
        stream->Release();
        item->Release();
        // Without a commit the file must equal the old text, with one it must differ; the two
        // sides of the comparison swap together.
        EXPECT_EQ(annaFile() == annaCard, !commit);
    }
    app->Logoff();
    app->Release();
}

TEST_F(PimObjects, RefusalsLeaveTheCardAsItWas) {
    IPOutlookApp2* app = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                               reinterpret_cast<void**>(&app)),
              S_OK);
    IItem* item = nullptr;
    const CEOID anna = contactOidOfFileName(u"anna.vcf");
    EXPECT_EQ(app->GetItemFromOidEx(anna, 0, &item), E_FAIL) << "before Logon";
    ASSERT_EQ(app->Logon(nullptr), S_OK);
    // No contact here has the number after Anna's. Such a number is given out when two file names
    // collide, and the two names in this folder do not.
    EXPECT_EQ(app->GetItemFromOidEx(anna + 1, 0, &item), PIM_E_NOTFOUND);
    EXPECT_EQ(item, nullptr);
    ASSERT_EQ(app->GetItemFromOidEx(anna, 0, &item), S_OK);
    IStream* stream = nullptr;
    // A property other than the picture is refused, and so is an access of 0, which asks for
    // neither reading nor writing.
    EXPECT_EQ(item->OpenProperty(0x00FF0065, GENERIC_READ, &stream), E_INVALIDARG);
    EXPECT_EQ(item->OpenProperty(PIMPR_PICTURE, 0, &stream), E_INVALIDARG);
    ASSERT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &stream), S_OK);
    ULONG written = 0;
    // These four bytes are the start of a JPEG, so the refusal comes from the access and not from
    // the content.
    EXPECT_EQ(stream->Write(picture.data(), 4, &written), STG_E_ACCESSDENIED) << "read only";
    stream->Release();
    ASSERT_EQ(item->OpenProperty(PIMPR_PICTURE, GENERIC_WRITE, &stream), S_OK);
    ULARGE_INTEGER huge;
    // One byte over the limit is refused when the size is set, before any data arrives. The stream
    // stays usable, as the next Write shows.
    huge.QuadPart = maxVCardPhotoBytes + 1;
    EXPECT_EQ(stream->SetSize(huge), STG_E_MEDIUMFULL);
    // Write takes any bytes; their kind is checked at Commit.
    ASSERT_EQ(stream->Write("text", 4, &written), S_OK);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_INVALIDARG) << "not a picture";
    EXPECT_EQ(item->Save(), S_OK); // nothing committed: nothing to write
    stream->Release();
    item->Release();
    app->Release();
    EXPECT_EQ(annaFile(), annaCard);
    void* other = nullptr;
    // The class exists but does not offer this interface, so the error is E_NOINTERFACE.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &other),
        E_NOINTERFACE);
}

TEST_F(PimObjects, ChooserAtOrdinal12AnswersByScriptHookOrCancel) {
    // The path is in capitals, so the library must be found without regard to case.
    HMODULE pimstore = LoadLibraryW(u"\\Windows\\PIMSTORE.DLL");
    ASSERT_NE(pimstore, nullptr);
    // By the Windows convention a name pointer with a value below 65536 is an ordinal, here 12.
    auto choose = reinterpret_cast<ContactChooserEntry>(
        GetProcAddressW(pimstore, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(12))));
    ASSERT_NE(choose, nullptr);
    // Static, so the hook needs no capture. The value also survives a repeated run of the test,
    // which is why the loop compares differences.
    static int hookCalls = 0;
    static std::vector<std::u16string> shown;
    setContactChooserHook([](const std::vector<std::u16string>& names) {
        ++hookCalls;
        shown = names;
        // The index counts from 0 in the list shown, which is Anna Berg, Bo.
        return 1; // the second name
    });
    // An answer matches the display name or the file's name, without regard to case and with an
    // underscore standing for a space. An answer that fits nobody cancels and does not fall back
    // to the hook.
    struct Case {
        const char* answer; // null: no script answer, the hook picks
        HRESULT result;
        const char16_t* file; // of the contact chosen
    } cases[] = {
        {"Anna_Berg", S_OK, u"anna.vcf"},
        {"anna berg", S_OK, u"anna.vcf"},
        {"bo", S_OK, u"bo.vcf"}, // the file's name
        {"cancel", CONTACT_E_CANCELLED, nullptr},
        {"Nobody", CONTACT_E_CANCELLED, nullptr},
        {nullptr, S_OK, u"bo.vcf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer != nullptr ? c.answer : "(hook)");
        // One answer serves one call. The last case posts none and relies on the earlier ones
        // being used up.
        if (c.answer != nullptr) setPendingContactAnswer(c.answer);
        const int callsBefore = hookCalls;
        ContactChooserRequest request;
        request.size = 52;
        request.flags = 2;
        EXPECT_EQ(choose(&request), c.result);
        EXPECT_EQ(hookCalls - callsBefore, c.answer == nullptr ? 1 : 0);
        // A cancelled choice leaves 0 as the contact's number.
        EXPECT_EQ(request.oid, c.file != nullptr ? contactOidOfFileName(c.file) : 0u);
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Anna Berg", u"Bo"}));
    setContactChooserHook(nullptr);
    ContactChooserRequest request;
    request.size = 52;
    // With no script answer and no hook the call returns at once as cancelled.
    EXPECT_EQ(choose(&request), CONTACT_E_CANCELLED) << "nobody to answer";
    request.size = 48;
    EXPECT_EQ(choose(&request), E_INVALIDARG);
    EXPECT_EQ(choose(nullptr), E_POINTER);
    EXPECT_TRUE(FreeLibrary(pimstore));
}
