// Which files are pictures, the folder of a path, and whether a folder has subfolders.
#pragma once

bool hasJpgExtension(const char16_t* path);
bool hasJpegExtension(const char16_t* path);
bool hasBmpExtension(const char16_t* path);
bool hasPngExtension(const char16_t* path);
bool hasGifExtension(const char16_t* path);
bool isPictureFile(const char16_t* path);

// destination holds 260 characters; it receives the folder part of source.
void folderOfPath(const char16_t* source, char16_t* destination);

bool hasSubfolders(const char16_t* folder);
