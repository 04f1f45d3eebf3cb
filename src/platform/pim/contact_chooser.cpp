/*
 * Answers the contact chooser call by listing the contacts, getting an index for one of them and
 * writing its oid into the request. The index comes from a waiting script answer if there is one,
 * otherwise from the front end's hook. Both are set from outside and may come from other threads,
 * so the answer is guarded by a mutex and the hook is atomic. The entry joins the module table
 * during static initialisation.
 */
#include "platform/pim/contact_chooser.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/display/module_loader.h"
#include "platform/wide_string.h"

namespace {

std::atomic<ContactChooserHook> chooserHook{nullptr};
std::mutex answerLock;
std::optional<std::string> pendingAnswer;

const ModuleExport pimstoreExports[] = {
    {nullptr, contactChooserOrdinal, reinterpret_cast<FARPROC>(&chooseContact)},
};

// The library joins the phone's module table when the platform starts.
const bool registered =
    registerModule({u"pimstore.dll", nullptr, pimstoreExports, std::size(pimstoreExports)});

std::optional<std::string> takePendingAnswer() {
    std::lock_guard<std::mutex> hold(answerLock);
    std::optional<std::string> answer = std::move(pendingAnswer);
    // Moving from an optional leaves it holding a value, so without the reset the next call would
    // find an answer again.
    pendingAnswer.reset();
    return answer;
}

// The index chosen, or -1 for a cancel.
int askForContact(const std::vector<ContactEntry>& contacts) {
    if (std::optional<std::string> answer = takePendingAnswer()) {
        // Compared exactly and before the names: "Cancel" with a capital is looked up as a
        // contact.
        if (*answer == "cancel") return -1;
        const int index = contactForAnswer(contacts, utf8ToUtf16(*answer));
        if (index < 0) {
            std::fprintf(stderr, "zaz: contact chooser: no contact named \"%s\"; cancelled\n",
                         answer->c_str());
            std::fflush(stderr);
        }
        return index;
    }
    // Loaded once, so the pointer tested is the pointer called.
    ContactChooserHook hook = chooserHook.load();
    if (hook == nullptr) return -1;
    std::vector<std::u16string> names;
    names.reserve(contacts.size());
    for (const ContactEntry& c : contacts) names.push_back(c.name);
    const int index = hook(names);
    // chooseContact uses the index unchecked; with 3 contacts, a hook's 3 becomes -1 here.
    return index >= 0 && static_cast<size_t>(index) < contacts.size() ? index : -1;
}

} // namespace

// oid is written only on success. Standard exceptions, such as a failed allocation, are turned
// into a result code and do not reach the caller.
HRESULT chooseContact(ContactChooserRequest* request) {
    (void)registered;
    if (request == nullptr) return E_POINTER;
    if (request->size != sizeof(ContactChooserRequest)) return E_INVALIDARG;
    try {
        std::vector<ContactEntry> contacts;
        if (!listContacts(contacts)) return E_OUTOFMEMORY;
        const int index = askForContact(contacts);
        if (index < 0) return CONTACT_E_CANCELLED;
        request->oid = contacts[static_cast<size_t>(index)].oid;
        return S_OK;
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
}

void setContactChooserHook(ContactChooserHook hook) {
    chooserHook.store(hook);
}

void setPendingContactAnswer(const std::string& answer) {
    std::lock_guard<std::mutex> hold(answerLock);
    try {
        pendingAnswer = answer;
    } catch (const std::exception&) {
        pendingAnswer.reset(); // no answer: the chooser cancels
    }
}

// All names are tried before any file name, and the first match wins. "Anna_Lee" is sought as the
// name "Anna Lee", then as the file "Anna_Lee.vcf" with its underscore kept. A failed allocation
// counts as no match.
int contactForAnswer(const std::vector<ContactEntry>& contacts, std::u16string_view answer) {
    try {
        std::u16string spaced(answer);
        for (char16_t& c : spaced)
            if (c == u'_') c = u' ';
        for (size_t i = 0; i < contacts.size(); ++i)
            if (wideEqualsNoCase(contacts[i].name, spaced)) return static_cast<int>(i);
        std::u16string file(answer);
        file += u".vcf";
        for (size_t i = 0; i < contacts.size(); ++i)
            if (wideEqualsNoCase(contacts[i].fileName, file)) return static_cast<int>(i);
    } catch (const std::exception&) {
    }
    return -1;
}
