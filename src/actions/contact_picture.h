// Making what is seen of the shown picture a contact's picture: the user picks the contact in
// the phone's contact chooser, the crop goes to the contact through the address book's
// objects.
#pragma once

#include "platform/pim/pim_objects.h"

// The address book's application object while the action runs; null otherwise.
extern IPOutlookApp2* pimApplication;

void setContactPicture();
// COM for this thread, the application object, and its session opened.
HRESULT openPimConnection();
// The contact chosen in the chooser, as an item of pimApplication (*item null on failure).
HRESULT chooseContactItem(IItem** item);
// The file's bytes as the item's picture, saved with the item.
HRESULT setItemPicture(IItem* item, const char16_t* path);
// The whole file written to the stream and committed; with setSize the stream first takes the
// file's size.
HRESULT copyFileToStream(const char16_t* path, IStream* stream, bool setSize);
