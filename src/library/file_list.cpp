/*
 * Holds the state the list screens share and puts both lists in order. Each sort runs ascending
 * and then reverses the whole list when sortAscending is off, so equal entries are reversed too.
 * Names are compared without regard to case; pictures go by pictureTimeOf's date instead when
 * sortByTime is set.
 */
#include "library/file_list.h"

#include "config/settings.h"
#include "platform/time.h"
#include "platform/wide_string.h"

FileList fileList;
int pictureCount = 0;
// fileList has to be defined above, since its end is taken during initialization.
FileList::iterator shownEntry = fileList.end();
SubfolderList subfolderList;
int folderCount = 0;
Image gridImage;
Image workImage;
int listMinOffset = 0;
int listDragMaxOffset = 0;
int listDragMinOffset = 0;
int scrollIndicatorLength = 0;
int gridIndicatorLength = 0;
int gridRows = 0;

namespace {

// Strings compared unit by unit after lowering each; a prefix is smaller.
bool lowerLess(const std::u16string& a, const std::u16string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = wideToLower(a[i]), y = wideToLower(b[i]);
        if (x != y) return x < y;
    }
    // "ab" and "abc" agree over n = 2 units, so 2 < 3 puts "ab" first.
    return a.size() < b.size();
}

} // namespace

double pictureTimeOf(const FILETIME& lastWrite) {
    FILETIME local;
    SYSTEMTIME time;
    // Stays 0 when a conversion fails.
    double date = 0;
    if (FileTimeToLocalFileTime(&lastWrite, &local) && FileTimeToSystemTime(&local, &time)) {
        SystemTimeToVariantTime(&time, &date);
    }
    return date;
}

bool comparePictureEntries(const PictureEntry& a, const PictureEntry& b) {
    if (sortByTime) return a.time < b.time;
    return lowerLess(a.path, b.path);
}

bool compareFolderNames(const std::u16string& a, const std::u16string& b) {
    return lowerLess(a, b);
}

void sortFileList(FileList& list) {
    list.sort(comparePictureEntries); // a stable merge sort
    if (!sortAscending) list.reverse();
}

void sortSubfolderList(SubfolderList& list) {
    list.sort(compareFolderNames);
    if (!sortAscending) list.reverse();
}
