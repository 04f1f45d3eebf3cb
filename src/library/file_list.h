// The pictures of the grid folder (the FileList) and the subfolders of the browsed folder (the
// SubfolderList), with their sort orders, and the tall picture the list screens are drawn
// from.
#pragma once

#include <list>
#include <string>

#include "platform/types.h"
#include "raster/image.h"

struct PictureEntry {
    std::u16string path; // the full path of the file
    double time;         // last write, local time, as an automation date (whole seconds)
};

using FileList = std::list<PictureEntry>;
using SubfolderList = std::list<std::u16string>;

extern FileList fileList;
extern int pictureCount;
extern FileList::iterator shownEntry; // the picture open in the viewer
extern SubfolderList subfolderList;   // entry 0: the browsed folder; then "\name" per subfolder
extern int folderCount;

extern Image gridImage; // the whole grid or the whole folder list, frameWidth wide
extern Image workImage; // scratch picture for rendered texts

// Scroll values of the list screens.
extern int listMinOffset;
extern int listDragMaxOffset;
extern int listDragMinOffset;
extern int scrollIndicatorLength;
extern int gridIndicatorLength;
// The rows the grid was laid out with by the last loadFileList; gridImage keeps them (and the
// scroll limits follow them) until the folder is read again.
extern int gridRows;

void loadFileList(bool resortOnly);
void loadFolderList();
// a goes before b in the current sort order's "less than" (ascending sense).
bool comparePictureEntries(const PictureEntry& a, const PictureEntry& b);
bool compareFolderNames(const std::u16string& a, const std::u16string& b);
// Orders the lists: ascending keeps equal entries in enumeration order; descending is the
// exact reverse of ascending.
void sortFileList(FileList& list);
void sortSubfolderList(SubfolderList& list);
// The automation date of a file's last-write time (UTC), in local time.
double pictureTimeOf(const FILETIME& lastWrite);
