// Case-insensitive lookups of names in host folders. A name the host does not have exactly is
// looked for among the folder's entries; a large folder's entries are indexed once and kept
// up to date by the kernel's change notices, so that a folder of thousands of files (the
// thumbnail cache) costs one lookup per name instead of one listing.
#pragma once

#include <string>

// The host name of an entry of folder dir that equals name without regard to case (the
// device's rule), or an empty string when there is none. Safe to call from any thread.
std::string findFolderEntryNoCase(const std::string& dir, const std::u16string& name);

// Forgets every index (tests).
void resetFolderIndexes();
