// The soak's picture folders: a tree of mixed pictures of many sizes and shapes, some of them
// broken, and what the program should find in each folder of it.
#pragma once

#include <map>
#include <string>
#include <vector>

// One listed entry of a folder: the file name and its last-write time (whole seconds).
struct SoakPicture {
    std::string name;
    long long time;
};

// What a folder holds as the program lists it: the picture entries (every name with a picture
// extension, whatever its attributes) and the number of visible subfolders.
struct SoakFolder {
    std::vector<SoakPicture> pictures;
    int subfolders = 0;
};

// Folders by device path ("\My Documents\My Pictures\main").
using SoakTree = std::map<std::string, SoakFolder>;

// The device path of the pictures mount, under which the whole tree lies.
extern const char* const soakPicturesDevicePath;

// Writes the tree under picturesHost (the host folder mounted as My Pictures) and answers
// the host folder the program starts in. The picture encoders of the platform are used, so
// the device must be open.
std::string writeSoakTree(const std::string& picturesHost, const std::string& binaryDir);
// Reads the tree as it is now on the host.
SoakTree readSoakTree(const std::string& picturesHost);
