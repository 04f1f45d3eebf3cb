// The address book's objects over the contacts store: the application object (created with
// CoCreateInstance), the contact items it hands out by OID, and the picture property of an
// item as a stream.
//
// Methods are laid out in the slots callers reach them by (QueryInterface 0, AddRef 1,
// Release 2); the slots the program does not use are present and answer E_NOTIMPL.
//   IPOutlookApp2: Logon 7, Logoff 8, GetItemFromOidEx 28.
//   IItem: Save 5, OpenProperty 11.
//   The picture stream: an IStream (Write 4, SetSize 6, Commit 8).
//
// The picture written to the stream becomes the item's picture at Commit; the contact's card
// is written (atomically) only at Save. Save reads the card afresh first, so everything else
// in it stays as it is on disk.
#pragma once

#include "platform/com.h"
#include "platform/stream.h"
#include "platform/types.h"

using CEOID = DWORD;
using CEPROPID = DWORD;

extern const CLSID CLSID_Application;
extern const IID IID_IPOutlookApp2;
extern const IID IID_IItem;

// The contact's picture, in the format it was stored in (JPEG from this program).
constexpr CEPROPID PIMPR_PICTURE = 0x00FF0064;

// A stream used against the access it was opened with.
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
// No contact has the OID asked for (a system "not found").
constexpr HRESULT PIM_E_NOTFOUND = static_cast<HRESULT>(0x80070490u);

struct IItem : IUnknown {
    virtual HRESULT unusedSlot3() = 0;
    virtual HRESULT unusedSlot4() = 0;
    // Writes the contact's card with the picture committed to its picture stream; S_OK and
    // nothing written when there is none. The system's error as a result when the card
    // cannot be read or written (the old card then stays as it was).
    virtual HRESULT Save() = 0;
    virtual HRESULT unusedSlot6() = 0;
    virtual HRESULT unusedSlot7() = 0;
    virtual HRESULT unusedSlot8() = 0;
    virtual HRESULT unusedSlot9() = 0;
    virtual HRESULT unusedSlot10() = 0;
    // PIMPR_PICTURE only (E_INVALIDARG for others). access: GENERIC_READ and/or GENERIC_WRITE;
    // with GENERIC_READ the stream starts with the contact's current picture.
    virtual HRESULT OpenProperty(CEPROPID property, DWORD access, IStream** stream) = 0;

  protected:
    ~IItem() = default;
};

struct IPOutlookApp2 : IUnknown {
    virtual HRESULT unusedSlot3() = 0;
    virtual HRESULT unusedSlot4() = 0;
    virtual HRESULT unusedSlot5() = 0;
    virtual HRESULT unusedSlot6() = 0;
    // Opens the session; the owner window may be null.
    virtual HRESULT Logon(HWND owner) = 0;
    virtual HRESULT Logoff() = 0;
    virtual HRESULT unusedSlot9() = 0;
    virtual HRESULT unusedSlot10() = 0;
    virtual HRESULT unusedSlot11() = 0;
    virtual HRESULT unusedSlot12() = 0;
    virtual HRESULT unusedSlot13() = 0;
    virtual HRESULT unusedSlot14() = 0;
    virtual HRESULT unusedSlot15() = 0;
    virtual HRESULT unusedSlot16() = 0;
    virtual HRESULT unusedSlot17() = 0;
    virtual HRESULT unusedSlot18() = 0;
    virtual HRESULT unusedSlot19() = 0;
    virtual HRESULT unusedSlot20() = 0;
    virtual HRESULT unusedSlot21() = 0;
    virtual HRESULT unusedSlot22() = 0;
    virtual HRESULT unusedSlot23() = 0;
    virtual HRESULT unusedSlot24() = 0;
    virtual HRESULT unusedSlot25() = 0;
    virtual HRESULT unusedSlot26() = 0;
    virtual HRESULT unusedSlot27() = 0;
    // The contact with that OID (flags 0). E_FAIL before Logon, PIM_E_NOTFOUND for an OID no
    // readable card has, E_POINTER without a place for the answer.
    virtual HRESULT GetItemFromOidEx(CEOID oid, DWORD flags, IItem** item) = 0;

  protected:
    ~IPOutlookApp2() = default;
};

// CoCreateInstance's way to the application object (CLSID_Application).
HRESULT createPimApplication(REFIID iid, void** object);
