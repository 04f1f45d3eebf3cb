#include "platform/folder_index.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/wide_string.h"

namespace {

// Folders with fewer entries are simply listed each time.
constexpr size_t indexedFolderSize = 256;
// At most this many folders are indexed; the one used longest ago goes first.
constexpr size_t indexedFolderCount = 16;

std::u16string foldKey(const std::u16string& name) {
    std::u16string key(name);
    for (char16_t& c : key) c = wideToUpper(c);
    return key;
}

struct FolderIndex {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    int watch = -1;
    // Folded name -> host names; several host names can fold alike.
    std::unordered_multimap<std::u16string, std::string> names;
};

struct Indexes {
    std::mutex lock;
    int notify = -2; // -2: not yet opened, -1: not available
    std::list<FolderIndex> folders;

    ~Indexes() {
        if (notify >= 0) close(notify);
    }

    std::list<FolderIndex>::iterator byWatch(int watch) {
        for (auto it = folders.begin(); it != folders.end(); ++it) {
            if (it->watch == watch) return it;
        }
        return folders.end();
    }

    void drop(std::list<FolderIndex>::iterator it) {
        if (notify >= 0 && it->watch >= 0) inotify_rm_watch(notify, it->watch);
        folders.erase(it);
    }

    static void remove(FolderIndex& folder, const std::string& name) {
        auto range = folder.names.equal_range(foldKey(utf8ToUtf16(name)));
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == name) {
                folder.names.erase(it);
                return;
            }
        }
    }

    // Brings every index up to date with the changes the kernel has reported since.
    void applyNotices() {
        if (notify < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t n = read(notify, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* nameStart = buffer + at + sizeof(inotify_event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                if (at > n) return;
                if (event.mask & IN_Q_OVERFLOW) {
                    while (!folders.empty()) drop(folders.begin());
                    continue;
                }
                auto it = byWatch(event.wd);
                if (it == folders.end()) continue;
                if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    drop(it);
                    continue;
                }
                if (event.len == 0) continue;
                std::string name(nameStart, strnlen(nameStart, event.len));
                if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                    remove(*it, name);
                    it->names.emplace(foldKey(utf8ToUtf16(name)), name);
                } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                    remove(*it, name);
                }
            }
        }
    }

    void open() {
        if (notify != -2) return;
        notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
};

Indexes& indexes() {
    static Indexes* all = new Indexes();
    return *all;
}

// Lists dir, returning the first entry that matches key; the whole listing goes to names when
// given.
bool listFolder(const std::string& dir, const std::u16string& key, std::string* found,
                std::unordered_multimap<std::u16string, std::string>* names) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    bool matched = false;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::u16string folded = foldKey(utf8ToUtf16(e->d_name));
        if (!matched && folded == key) {
            *found = e->d_name;
            matched = true;
            if (names == nullptr) break;
        }
        if (names != nullptr) names->emplace(std::move(folded), e->d_name);
    }
    closedir(d);
    return matched;
}

} // namespace

std::string findFolderEntryNoCase(const std::string& dir, const std::u16string& name) {
    const std::u16string key = foldKey(name);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};

    Indexes& all = indexes();
    std::lock_guard<std::mutex> guard(all.lock);
    all.open();
    all.applyNotices();
    for (auto it = all.folders.begin(); it != all.folders.end(); ++it) {
        if (it->dir != dir) continue;
        if (it->device != st.st_dev || it->inode != st.st_ino) {
            // Another folder now has this path.
            all.drop(it);
            break;
        }
        all.folders.splice(all.folders.begin(), all.folders, it); // used most recently
        auto range = it->names.equal_range(key);
        std::string best;
        for (auto match = range.first; match != range.second; ++match) {
            if (best.empty() || match->second < best) best = match->second;
        }
        return best;
    }

    std::string found;
    if (all.notify < 0) {
        listFolder(dir, key, &found, nullptr);
        return found;
    }
    // The watch comes first, so that no change made while the folder is listed is missed.
    FolderIndex folder;
    folder.dir = dir;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    folder.watch = inotify_add_watch(all.notify, dir.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    listFolder(dir, key, &found, &folder.names);
    if (folder.watch < 0 || folder.names.size() < indexedFolderSize) {
        // A small folder, or one that cannot be watched: listed each time.
        if (folder.watch >= 0 && all.byWatch(folder.watch) == all.folders.end())
            inotify_rm_watch(all.notify, folder.watch);
        return found;
    }
    if (all.byWatch(folder.watch) != all.folders.end()) {
        // The same folder under another path: the watch is shared, so it is not indexed twice.
        return found;
    }
    all.folders.push_front(std::move(folder));
    if (all.folders.size() > indexedFolderCount) all.drop(std::prev(all.folders.end()));
    return found;
}

void resetFolderIndexes() {
    Indexes& all = indexes();
    std::lock_guard<std::mutex> guard(all.lock);
    while (!all.folders.empty()) all.drop(all.folders.begin());
}
