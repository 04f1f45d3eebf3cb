// The phone's contacts: one vCard file each in the device folder \My Documents\Contacts
// ("*.vcf"), named to the program by a 32-bit object identifier (OID).
//
// A contact's OID comes from its file name, so it is the same in every run and no file is
// written to give it one: the 32-bit FNV-1a hash of the name in lower case (UTF-16 code units,
// low byte first), 0 taken as 1. Should two names of the folder give the same number, the
// names are taken in order and each later one moves on to the next free number; a contact
// keeps its OID as long as its file keeps its name.
//
// A contact file is only ever replaced whole: the new text goes to a temporary file in the
// same folder, is flushed to the disk and then renamed over the old one, so a crash or a full
// disk leaves either the old card or the new one, never a part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/vcard.h"

extern const char16_t* const contactsFolder; // u"\\My Documents\\Contacts"

struct ContactEntry {
    uint32_t oid = 0;
    std::u16string name;     // the card's name to show; the file name without ".vcf" if none
    std::u16string fileName; // in contactsFolder
};

// The OID a file name has when no other name of the folder takes it first.
uint32_t contactOidOfFileName(std::u16string_view fileName);

// Every contact whose card can be read, by name (then file name) without regard to case.
// A missing folder is an empty list. False only when memory is short.
bool listContacts(std::vector<ContactEntry>& contacts);
// False when no readable card has that OID.
bool findContact(uint32_t oid, ContactEntry& contact);

// Reads and parses a contact file. False (with the reason) for a file that is missing, not a
// plain file, larger than maxVCardBytes or not a card this reader takes.
bool readContactCard(std::u16string_view fileName, VCard& card, VCardError* error = nullptr);
// Replaces a contact file with the card's text, atomically. False, with the system's error
// code in GetLastError, when it could not be written; the old file is then unchanged. A card
// whose text would be larger than maxVCardBytes is not written (ERROR_DISK_FULL): it could
// not be read back.
bool writeContactCard(std::u16string_view fileName, const VCard& card);

// The host-side step: bytes written to a temporary file beside hostPath, flushed, renamed
// over it, the folder flushed. The file keeps the old file's permissions. False with the
// error code set on any failure, after removing the temporary file.
bool replaceFileAtomically(const std::string& hostPath, std::string_view bytes);
