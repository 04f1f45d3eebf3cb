// libFuzzer target: a datagram of any size and content arriving at a window's socket in the
// window station, as another process of the user would send it, taken by the message pump's
// receiving check and queued. Only exactly one record with the right magic and a known kind
// is taken: a posted record arrives as that message with its parameters unchanged, anything
// refused leaves no trace, and a good record sent after it still arrives, in order.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_station.h"
#include "scratch_device.h"

namespace {

constexpr UINT sentinelMessage = WM_APP + 77;

LRESULT receiverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

uint64_t little(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct Setup {
    ScratchDevice device;
    HWND window = nullptr;
    int sender = -1;
    sockaddr_un address{};
    uint8_t sentinel[stationRecordBytes];
    Setup() {
        // The station lives in the scratch folder, away from the user's own windows.
        setenv("XDG_RUNTIME_DIR", device.base.c_str(), 1);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = receiverProcedure;
        windowClass.lpszClassName = u"FuzzStationReceiver";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, u"FuzzStationReceiver", u"Receiver", 0, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        const std::string path = stationSocketPath(reinterpret_cast<uintptr_t>(window));
        if (window == nullptr || path.empty() || path.size() >= sizeof address.sun_path) {
            std::fprintf(stderr, "zaz fuzz: no window in the station\n");
            std::abort();
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        StationRecord record;
        record.message = sentinelMessage;
        record.senderPid = static_cast<uint32_t>(getpid());
        record.wParam = 0x1122334455667788ull;
        record.lParam = static_cast<uint64_t>(-99);
        encodeStationRecord(record, sentinel);
        drain();
    }
    ~Setup() {
        if (sender >= 0) close(sender);
        if (window != nullptr) DestroyWindow(window);
    }
    bool send(const uint8_t* data, size_t size) const {
        return sendto(sender, data, size, 0, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address) == static_cast<ssize_t>(size);
    }
    // Every message the pump has for this thread now.
    std::vector<MSG> drain() const {
        std::vector<MSG> seen;
        MSG message;
        for (int i = 0; i < 64 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
            seen.push_back(message);
        return seen;
    }
    bool isSentinel(const MSG& m) const {
        return m.hwnd == window && m.message == sentinelMessage &&
               m.wParam == 0x1122334455667788ull && m.lParam == -99;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // What the receiver must make of it: taken only as one whole, well-formed record.
    const bool record = size == stationRecordBytes && little(data, 4) == stationRecordMagic &&
                        little(data + 4, 4) <= static_cast<uint32_t>(StationRecordKind::Foreground);
    const bool posted = record && little(data + 4, 4) == 0;
    StationRecord decoded;
    if (decodeStationRecord(data, size, &decoded) != record) std::abort();

    // A datagram larger than the socket takes is refused by the kernel; nothing to check.
    if (!setup.send(data, size)) return 0;
    if (!setup.send(setup.sentinel, sizeof setup.sentinel)) std::abort();
    const std::vector<MSG> seen = setup.drain();
    const HWND window = setup.window;
    if (posted) {
        if (seen.size() != 2 || !setup.isSentinel(seen[1]) || seen[0].hwnd != window ||
            seen[0].message != static_cast<UINT>(little(data + 8, 4)) ||
            seen[0].wParam != static_cast<WPARAM>(little(data + 16, 8)) ||
            seen[0].lParam != static_cast<LPARAM>(little(data + 24, 8)))
            std::abort();
    } else if (!record) {
        if (seen.size() != 1 || !setup.isSentinel(seen[0])) std::abort();
    } else {
        // Showing the window may ask for a paint as well.
        bool arrived = false;
        for (const MSG& m : seen) arrived = arrived || setup.isSentinel(m);
        if (!arrived) std::abort();
    }
    // A request to show or bring the window forward leaves it a window of this process.
    if (!IsWindow(window)) std::abort();
    return 0;
}
