// The window station: where the top-level windows of every process of this user and device
// meet, so that FindWindowW and PostMessageW reach the windows of other programs.
//
// The station is a folder of mode 0700 owned by the user: $XDG_RUNTIME_DIR/zaz-station, else
// /tmp/zaz-UID, and below it one folder per device (a hash of the device root's host path),
// so two devices never meet. For every top-level window it holds
// - "h" and the window's number in hex: a Unix datagram socket the window's owner binds;
// - "w" and the escaped class and title: a symbolic link to that socket (a hash stands in
//   for names too long for a file name). Class names are compared without regard to case,
//   titles exactly.
// Window numbers are (process id << 20) | an index of the process, so a number names one
// window in the whole station and can be handed to another process in a message parameter.
//
// A name is claimed under the station's lock file (flock): a link whose socket nobody binds
// any more (connect answers ECONNREFUSED or ENOENT: its process is gone) is removed first,
// and a live one makes the claim fail. Of two processes claiming a class and title at the
// same moment, exactly one gets it.
//
// A message to a window of another process travels as one fixed-size record; the receiver
// refuses every datagram that is not exactly one record with the right magic and a known
// kind, or whose sender (by the kernel's credentials) is not the same user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

// Window numbers: the low bits count the windows of one process, the rest is its id.
constexpr int windowIndexBits = 20;
constexpr uintptr_t windowIndexMask = (uintptr_t{1} << windowIndexBits) - 1;
constexpr uint64_t windowOwnerPid(uintptr_t window) {
    return window >> windowIndexBits;
}
// True for a number that can name a window of some process (never 0 or HWND_BROADCAST).
constexpr bool isWindowNumber(uintptr_t window) {
    return windowOwnerPid(window) != 0 && windowOwnerPid(window) < (uint64_t{1} << 31) &&
           (window & windowIndexMask) != 0;
}

// The record: all fields little-endian, 32 bytes.
//   0 magic (u32)   4 kind (u32)   8 message (u32)   12 sender's process id (u32)
//  16 wParam (u64) 24 lParam (u64, two's complement)
constexpr uint32_t stationRecordMagic = 0x315A415Au; // "ZAZ1"
constexpr size_t stationRecordBytes = 32;

enum class StationRecordKind : uint32_t {
    Post = 0,       // queue message, wParam, lParam to the window
    Show = 1,       // ShowWindow(window, wParam)
    Foreground = 2, // SetForegroundWindow(window)
};

struct StationRecord {
    StationRecordKind kind = StationRecordKind::Post;
    UINT message = 0;
    uint32_t senderPid = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
};

void encodeStationRecord(const StationRecord& record, uint8_t out[stationRecordBytes]);
// False for anything but exactly one record with the right magic and a known kind.
bool decodeStationRecord(const uint8_t* bytes, size_t size, StationRecord* record);

// The station folder of the current device, made when missing and checked: a folder (not a
// link) owned by this user with mode 0700 (a folder of ours with another mode is set to
// 0700). Empty when none can be had; that is said once on stderr, and the windows then live
// in this process only. Only claiming a name makes the folder: looking windows up and
// sending to them leave no trace where no window ever was.
std::string windowStationFolder();
// The file name that stands for a class and title in the station.
std::string stationNameFor(std::u16string_view className, std::u16string_view title);
// Where a window's socket lies (whether or not it exists); empty without a station folder or
// for a number that names no window.
std::string stationSocketPath(uintptr_t window);

// A window's entry in the station, owned by its window.
struct StationBinding {
    int fd = -1; // the window's socket, non-blocking; -1: not in the station
    std::string socketPath;
    std::string namePath;
};

// Binds the window's socket and claims its name. False when the name is held by a live
// window (*error = ERROR_ALREADY_EXISTS) or the socket cannot be made (another code). With
// no station: true, and binding->fd stays -1.
bool stationClaim(uintptr_t window, std::u16string_view className, std::u16string_view title,
                  StationBinding* binding, DWORD* error);
// Removes the window's name (when it is still its own) and socket, and closes the socket.
void stationRelease(StationBinding* binding);
// The number of the live window holding the name, 0 when none does; a stale entry is removed.
uintptr_t stationFind(std::u16string_view className, std::u16string_view title);
// True when the window's socket is bound by a live process.
bool stationAlive(uintptr_t window);
// Sends one record to a window (normally of another process). False when it is not alive
// (its stale socket is removed) or does not take the record within a second (its queue is
// full); the calling thread's last error says which.
bool stationSend(uintptr_t window, const StationRecord& record);
// Posts the message to every live window of the station that does not belong to this process.
void stationBroadcast(UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next valid record waiting at a window's socket without blocking, skipping the
// refused ones. False when none waits.
bool stationReceive(int fd, StationRecord* record);
