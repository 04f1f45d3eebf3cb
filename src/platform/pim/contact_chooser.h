// The phone's contact chooser, export ordinal 12 of "pimstore.dll" (reached through
// LoadLibraryW and GetProcAddressW): a modal list of the contacts' names over the screen,
// picked by a tap or the keys, or cancelled.
//
// Who answers: a pending answer of the script ("choose NAME|cancel", taken by the next call),
// else the front end's list (the SDL window), else nobody, which is a cancel. A script's
// NAME is a contact's name without regard to case, with "_" standing for a space (a script
// word has none), or the name of its file without ".vcf"; a NAME that matches no contact is a
// cancel, and says so on the standard error (the script's output).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"
#include "platform/pim/contacts_store.h"
#include "platform/types.h"

// The request, 13 words of 32 bits: all 0 but size, owner and flags.
struct ContactChooserRequest {
    DWORD size = 0;  // 52
    DWORD owner = 0; // the owner window as a 32-bit handle value; 0 for none
    DWORD flags = 0;
    DWORD unused1[6] = {};
    DWORD oid = 0; // the chosen contact, on success
    DWORD unused2[3] = {};
};
static_assert(sizeof(ContactChooserRequest) == 52);
static_assert(offsetof(ContactChooserRequest, oid) == 36);

constexpr WORD contactChooserOrdinal = 12;
using ContactChooserEntry = HRESULT (*)(ContactChooserRequest* request);

// The chooser's failures: E_POINTER without a request, E_INVALIDARG for a size other than 52,
// this one when the user cancelled (or nobody could answer).
constexpr HRESULT CONTACT_E_CANCELLED = HRESULT_FROM_WIN32(1223);

HRESULT chooseContact(ContactChooserRequest* request);

// The front end's list: shows the names (in this order) modally and answers the index chosen,
// or -1 for a cancel.
using ContactChooserHook = int (*)(const std::vector<std::u16string>& names);
void setContactChooserHook(ContactChooserHook hook);

// The script's answer for the next chooser call: "cancel" or a NAME as above (UTF-8).
void setPendingContactAnswer(const std::string& answer);
// The contact a NAME picks, or -1.
int contactForAnswer(const std::vector<ContactEntry>& contacts, std::u16string_view answer);
