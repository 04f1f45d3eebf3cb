// zave: a stand-in for the lock-screen program that runs beside zaz. It owns the windows
// "Divedi" and "Zave", prints what they receive, writes its "TimeFormat" setting, and sends
// zaz the phone's status messages, so the two programs can be tried and tested together.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/wide_string.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

#include "../command_arguments.h"

namespace {

constexpr int exitDone = 0;
constexpr int exitNotDelivered = 1;
constexpr int exitBadArguments = 2;
constexpr int exitCannotRun = 3;

// The status messages zaz takes from the lock-screen program.
constexpr UINT batteryMessage = 32771;
// The same number stands in phoneValues for the raw strength; the two have to change together.
constexpr UINT signalMessage = 32778;

// The message numbers, bits and limits told here are repeated by hand from the constants and the
// icons and phoneValues tables, so a change there needs one here.
const char* const usageText =
    "usage: zave [--root DIR] [--to WINDOW] COMMAND ARGUMENTS\n"
    "  listen [--seconds N]     own the windows \"Divedi\" and \"Zave\" and print every message\n"
    "                           they receive, one a line:\n"
    "                           MESSAGE wParam=W lParam=L window=Divedi|Zave\n"
    "                           (until killed, or for N seconds)\n"
    "  timeformat FORMAT        write \"TimeFormat\" under HKCU\\Software\\Dizez\\Zave\n"
    "  send MESSAGE WPARAM LPARAM   post a message to the \"ZAZ\" window\n"
    "  battery LEVEL CHARGE     32771 with wParam LEVEL and lParam CHARGE (1 charging)\n"
    "  signal PERCENT           32778 with wParam PERCENT * 255 / 100 (PERCENT 0 to 100)\n"
    "  icons NAME=on|off ...    the status icons: bluetooth (32799, wParam 1), wifi (32800,\n"
    "                           wParam 2), profile (32807, wParam 1), data (32812, wParam 1),\n"
    "                           headset (32820, wParam 4); off sends wParam 0\n"
    "  set NAME VALUE ...       write the phone's state values in the device registry and\n"
    "                           send the message that makes zaz read or follow each:\n"
    "                           operator NAME|--none  the operator name (--none: no service),\n"
    "                                                 then 32787\n"
    "                           flight on|off         bit 0x10 of the phone status, then 32787\n"
    "                           signal RAW            the raw signal strength 0 to 255, then\n"
    "                                                 32778 with wParam RAW\n"
    "                           bluetooth on|off      bit 0x1 of \"Bluetooth\", then 32799\n"
    "                           headset on|off        bit 0x4 of \"Bluetooth\", then 32820\n"
    "                           wifi on|off           bit 0x2 of \"Wifi\", then 32800\n"
    "                           profile MASK          the Bluetooth stack's active profiles,\n"
    "                                                 then 32807 with wParam MASK\n"
    "                           data COUNT            the data connections, then 32812\n"
    "                           ring MODE             the ring mode (0 sound, 1 vibrate, other:\n"
    "                                                 silent), then 32798\n"
    "                           Values are written even when zaz is not running.\n"
    "Numbers are decimal or 0x hex; LPARAM may be negative.\n"
    "--root DIR picks the device as zaz does; --to WINDOW sends to that window number instead\n"
    "of the \"ZAZ\" window.\n"
    "Exit codes: 0 done; 1 no \"ZAZ\" window, or it did not take the message; 2 bad arguments\n"
    "or a device that cannot be opened; 3 the windows or the registry cannot be used.\n";

// The result goes straight back through main as the exit code, so callers report and leave in one
// statement.
int fail(int code, const std::string& message) {
    return failWith("zave", code, message);
}

int badArguments(const std::string& message) {
    return fail(exitBadArguments, message + " (zave --help for usage)");
}

// Splits off a leading minus and parses the rest as an unsigned magnitude. *value is left alone
// when the text is refused.
bool parseSigned(const std::string& text, int64_t* value) {
    bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // Negative numbers reach one further than positive ones. The negation is done in unsigned
    // arithmetic, so a magnitude of 2^63 becomes the smallest int64_t without signed overflow.
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (!parseUnsigned(negative ? text.substr(1) : text, limit, &magnitude)) return false;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// A message ready to post, kept without its window because the target is looked up only when
// sending.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Icon {
    const char* name;
    UINT message;
    WPARAM onValue;
};

// The icons command only posts these and leaves the registry alone, unlike set. For bluetooth,
// wifi and headset the on value equals the flag's bit in phoneValues.
const Icon icons[] = {
    {"bluetooth", 32799, 1}, {"wifi", 32800, 2},    {"profile", 32807, 1},
    {"data", 32812, 1},      {"headset", 32820, 4},
};

// Splits at the first equals sign, so "wifi=on" gives message 32800 with wParam 2 and "wifi=off"
// the same message with 0. *out is filled only when both the state and the name are known.
bool parseIcon(const std::string& argument, Message* out) {
    size_t equals = argument.find('=');
    if (equals == std::string::npos) return false;
    std::string name = argument.substr(0, equals), state = argument.substr(equals + 1);
    bool on;
    if (state == "on" || state == "1") {
        on = true;
    } else if (state == "off" || state == "0") {
        on = false;
    } else {
        return false;
    }
    for (const Icon& icon : icons) {
        if (name == icon.name) {
            *out = {icon.message, on ? icon.onValue : 0, 0};
            return true;
        }
    }
    return false;
}

// A phone state value of the device registry and the message that tells zaz about it.
struct PhoneValue {
    const char* name;
    HKEY root;
    const char16_t* key;
    const char16_t* value;
    // When this is set, the number parsed is only 1 or 0 and writePhoneSetting merges the bit into
    // the stored value.
    DWORD bit;       // a flag within the value (on|off); 0 for a number
    UINT message;    // sent after the value is written
    // For a flag this means the merged value, not just its bit: headset on over a stored 0x1 sends
    // 5.
    bool sendsValue; // wParam is the whole new value (else 0)
    // 0 marks the entry as text instead of a number. No limit exceeds 32 bits, so the later cast
    // to DWORD loses nothing.
    uint64_t limit;  // the largest number taken
};

// bluetooth and headset are two bits of one registry value, and operator and flight announce
// themselves with the same message. The names must be unique, since the first match is taken.
const PhoneValue phoneValues[] = {
    {"operator", HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Current Operator Name", 0, 32787,
     false, 0},
    {"flight", HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", 0x10, 32787, false, 1},
    {"signal", HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Signal Strength Raw", 0, 32778, true,
     255},
    {"bluetooth", HKEY_LOCAL_MACHINE, u"System\\State\\Hardware", u"Bluetooth", 0x1, 32799, true,
     1},
    {"headset", HKEY_LOCAL_MACHINE, u"System\\State\\Hardware", u"Bluetooth", 0x4, 32820, true, 1},
    {"wifi", HKEY_LOCAL_MACHINE, u"System\\State\\Hardware", u"Wifi", 0x2, 32800, true, 1},
    {"profile", HKEY_LOCAL_MACHINE, u"SOFTWARE\\WIDCOMM\\BTConfig\\Platform\\PowerMode",
     u"ActiveProfileMask", 0, 32807, true, 0xFFFFFFFFu},
    {"data", HKEY_LOCAL_MACHINE, u"System\\State\\Connections", u"Count", 0, 32812, true,
     0xFFFFFFFFu},
    {"ring", HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\ShellOverrides", u"Mode", 0, 32798,
     false, 0xFFFFFFFFu},
};

struct PhoneSetting {
    // Points into the static phoneValues table, so it stays valid when settings are copied into a
    // vector.
    const PhoneValue* target;
    std::string text; // the operator name, or empty with none set
    bool none;        // operator --none: the name is removed
    uint64_t number;  // the number, or 1/0 for on/off
};

// Only checks and converts; the registry is not touched. *out may already be partly filled when
// the answer is false, so callers must drop it then.
bool parsePhoneSetting(const std::string& name, const std::string& value, PhoneSetting* out) {
    for (const PhoneValue& target : phoneValues) {
        if (name != target.name) continue;
        *out = {&target, "", false, 0};
        // Tested before the flags and numbers because a name may be any text, even "on" or "12".
        if (target.limit == 0) { // the operator name
            if (value == "--none")
                out->none = true;
            else
                out->text = value;
            return true;
        }
        if (target.bit != 0) {
            if (value == "on" || value == "1") {
                out->number = 1;
            } else if (value == "off" || value == "0") {
                out->number = 0;
            } else {
                return false;
            }
            return true;
        }
        return parseUnsigned(value, target.limit, &out->number);
    }
    return false;
}

// Writes one setting (a flag changes only its bit, keeping the value's other bits) and
// answers the message that tells zaz.
bool writePhoneSetting(const PhoneSetting& setting, Message* message) {
    const PhoneValue& target = *setting.target;
    HKEY key = 0;
    DWORD disposition = 0;
    // Opens the key or creates it, so a value can be set on a device that has never had one. If
    // this fails, *message is not filled.
    if (RegCreateKeyExW(target.root, target.key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    LONG result;
    DWORD number = 0;
    if (target.limit == 0) {
        if (setting.none) {
            result = RegDeleteValueW(key, target.value);
            // A name that is already missing is the state asked for, so removing it twice still
            // succeeds.
            if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
        } else {
            std::u16string name = utf8ToUtf16(setting.text);
            // The registry counts a string's size in bytes with its closing zero: a three-letter
            // name takes (3 + 1) * 2 = 8.
            auto bytes = static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
            result = RegSetValueExW(key, target.value, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(name.c_str()), bytes);
        }
    } else {
        number = static_cast<DWORD>(setting.number);
        if (target.bit != 0) {
            DWORD old = 0, bytes = sizeof old, type = 0;
            // A value that is missing, is not a DWORD or has another size counts as no bits set,
            // so the flag can still be written.
            if (RegQueryValueExW(key, target.value, nullptr, &type, reinterpret_cast<BYTE*>(&old),
                                 &bytes) != ERROR_SUCCESS ||
                type != REG_DWORD || bytes != sizeof old)
                old = 0;
            // With 0x1 stored, headset on writes 0x1 | 0x4 = 0x5; bluetooth off after that writes
            // 0x5 & ~0x1 = 0x4.
            number = setting.number != 0 ? old | target.bit : old & ~target.bit;
        }
        result = RegSetValueExW(key, target.value, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    // Reached on success and failure alike once the key is open, so the handle is not leaked;
    // result keeps the outcome.
    RegCloseKey(key);
    *message = {target.message, target.sendsValue ? static_cast<WPARAM>(number) : 0, 0};
    return result == ERROR_SUCCESS;
}

// Posts the messages to the target: the --to window, else the "ZAZ" window.
int sendAll(const std::vector<Message>& messages, HWND to) {
    // A window given with --to wins, and then \"ZAZ\" is not looked for at all.
    HWND target = to != nullptr ? to : FindWindowW(u"ZAZ", u"ZAZ");
    if (target == nullptr) return fail(exitNotDelivered, "no \"ZAZ\" window is running");
    for (const Message& m : messages) {
        // Stops at the first message that is not taken; those before it have already been posted.
        if (!PostMessageW(target, m.message, m.wParam, m.lParam)) {
            // Read at once, before another call can replace the last error.
            bool full = GetLastError() == ERROR_TIMEOUT;
            return fail(exitNotDelivered,
                        "message " + std::to_string(m.message) +
                            (full ? " was not taken: the window's queue stays full"
                                  : " was not delivered: the window is gone"));
        }
    }
    return exitDone;
}

// Stores the format as given, without checking it, and posts no message about the change.
int writeTimeFormat(const std::string& format) {
    std::u16string value = utf8ToUtf16(format);
    HKEY key = 0;
    DWORD disposition = 0;
    LONG result =
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\Zave", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS) return fail(exitCannotRun, "the registry key cannot be made");
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    result = RegSetValueExW(key, u"TimeFormat", 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return fail(exitCannotRun, "\"TimeFormat\" cannot be written");
    return exitDone;
}

// A signal handler may safely do little more than set such a flag; volatile makes the loop in
// listen read it afresh each time.
volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Default handling is enough, because listen prints the messages as it takes them from the queue,
// before they are dispatched here.
LRESULT listenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A negative number of seconds means until a signal comes. The handlers are set before the windows
// are made, so a signal that comes early still ends through the cleanup at the bottom.
int listen(long long seconds) {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

    for (const char16_t* name : {u"Divedi", u"Zave"}) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = listenerProcedure;
        windowClass.lpszClassName = name;
        RegisterClassW(&windowClass);
    }
    HWND divedi =
        CreateWindowExW(0, u"Divedi", u"Divedi", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The second window is tried only when the first exists, so a null zave covers both failures
    // and the last error belongs to the call that failed.
    HWND zave = divedi != nullptr ? CreateWindowExW(0, u"Zave", u"Zave", 0, 0, 0, 0, 0, nullptr,
                                                    nullptr, nullptr, nullptr)
                                  : nullptr;
    if (zave == nullptr) {
        // Taken before DestroyWindow, which could change the last error.
        bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
        if (divedi != nullptr) DestroyWindow(divedi);
        return fail(exitCannotRun, taken ? "the windows \"Divedi\" and \"Zave\" belong to a "
                                           "zave that is running"
                                         : "the windows \"Divedi\" and \"Zave\" cannot be made");
    }
    // Goes to stderr so that stdout holds only message lines, and comes after both windows exist,
    // so whoever started the program can wait for it.
    std::fprintf(stderr, "zave: listening as \"Divedi\" and \"Zave\"\n");

    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the time limit right when the system time is changed. Without a limit,
    // end is never consulted.
    Clock::time_point end = Clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    while (stopRequested == 0) {
        MSG message;
        // Takes the messages of both windows in one queue; one that belongs to neither is printed
        // with \"-\". The queue is emptied before the time is checked, so even --seconds 0 prints
        // what is already waiting.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const char* name = message.hwnd == divedi ? "Divedi"
                               : message.hwnd == zave ? "Zave"
                                                      : "-";
            std::printf("%u wParam=%llu lParam=%lld window=%s\n", message.message,
                        static_cast<unsigned long long>(message.wParam),
                        static_cast<long long>(message.lParam), name);
            // Flushed line by line, so a program reading through a pipe sees each message as it
            // comes.
            std::fflush(stdout);
            DispatchMessageW(&message);
        }
        // Bounds how long a stop request can go unnoticed if the signal does not end the wait.
        // Near the time limit the wait shrinks to what is left: with 90 ms to go it is 90.
        DWORD wait = 250;
        if (seconds >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            if (left < wait) wait = static_cast<DWORD>(left);
        }
        waitForMessages(wait);
    }
    // A received message may already have destroyed a window through the default handling, so each
    // is checked first.
    if (IsWindow(divedi)) DestroyWindow(divedi);
    if (IsWindow(zave)) DestroyWindow(zave);
    return exitDone;
}

} // namespace

// Runs in three stages: options, then the command's arguments turned into messages or settings,
// then the device and the action. A mistake in the last argument therefore stops everything before
// the first write or post.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    DeviceOptions device;
    HWND to = nullptr;
    size_t i = 0;
    // Options are read only up to the first argument without a leading \"--\", so the --none of
    // set operator is left for the command.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--help") {
            std::fputs(usageText, stdout);
            return exitDone;
        } else if (args[i] == "--root" && i + 1 < args.size() && !args[i + 1].empty()) {
            device.rootDir = args[++i];
        } else if (args[i] == "--to" && i + 1 < args.size()) {
            uint64_t number = 0;
            // Zero is refused because a null window means that none was given and \"ZAZ\" is to be
            // found.
            if (!parseUnsigned(args[++i], UINT64_MAX, &number) || number == 0)
                return badArguments("--to needs a window number");
            to = reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
        } else {
            // An option that lacks its value ends here too, since the branches above also require
            // the next argument to exist.
            return badArguments("unknown option or missing value: " + args[i]);
        }
    }
    if (i >= args.size()) return badArguments("no command");
    std::string command = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

    // Everything is checked before the device is opened or anything is sent.
    std::vector<Message> messages;
    std::vector<PhoneSetting> settings;
    // Negative means no time limit, as listen reads it.
    long long seconds = -1;
    if (command == "listen") {
        if (rest.size() == 2 && rest[0] == "--seconds") {
            uint64_t n = 0;
            // The bound keeps the end time in range: 1000000000 seconds is 10^18 nanoseconds,
            // which fits in 64 bits.
            if (!parseUnsigned(rest[1], 1000000000, &n))
                return badArguments("--seconds needs a whole number of seconds");
            seconds = static_cast<long long>(n);
        } else if (!rest.empty()) {
            return badArguments("listen takes only --seconds N");
        }
    } else if (command == "timeformat") {
        if (rest.size() != 1) return badArguments("timeformat takes one FORMAT");
    } else if (command == "send") {
        uint64_t message = 0, wParam = 0;
        int64_t lParam = 0;
        if (rest.size() != 3 || !parseUnsigned(rest[0], 0xFFFFFFFFu, &message) ||
            !parseUnsigned(rest[1], UINT64_MAX, &wParam) || !parseSigned(rest[2], &lParam)) {
            return badArguments("send takes MESSAGE WPARAM LPARAM, as numbers");
        }
        messages.push_back(
            {static_cast<UINT>(message), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)});
    } else if (command == "battery") {
        uint64_t level = 0, charge = 0;
        if (rest.size() != 2 || !parseUnsigned(rest[0], 0xFFFFFFFFu, &level) ||
            !parseUnsigned(rest[1], 0xFFFFFFFFu, &charge)) {
            return badArguments("battery takes LEVEL CHARGE, as numbers");
        }
        messages.push_back(
            {batteryMessage, static_cast<WPARAM>(level), static_cast<LPARAM>(charge)});
    } else if (command == "signal") {
        uint64_t percent = 0;
        if (rest.size() != 1 || !parseUnsigned(rest[0], 100, &percent))
            return badArguments("signal takes a PERCENT from 0 to 100");
        // Multiplies before dividing, so the fraction is dropped only once: 50 gives 12750 / 100 =
        // 127, and 100 gives exactly 255.
        messages.push_back({signalMessage, static_cast<WPARAM>(percent * 255 / 100), 0});
    } else if (command == "set") {
        // An odd count means that a name has lost its value, so nothing is taken from the list.
        if (rest.empty() || rest.size() % 2 != 0) return badArguments("set takes NAME VALUE pairs");
        for (size_t k = 0; k < rest.size(); k += 2) {
            PhoneSetting setting{};
            if (!parsePhoneSetting(rest[k], rest[k + 1], &setting))
                return badArguments("unknown phone value or bad value: " + rest[k] + " " +
                                    rest[k + 1]);
            settings.push_back(setting);
        }
    } else if (command == "icons") {
        if (rest.empty()) return badArguments("icons takes NAME=on|off ...");
        for (const std::string& argument : rest) {
            Message m{};
            if (!parseIcon(argument, &m))
                return badArguments("unknown icon or state: " + argument +
                                    " (bluetooth, wifi, profile, data, headset; on or off)");
            messages.push_back(m);
        }
    } else {
        return badArguments("unknown command: " + command);
    }

    std::string error;
    // Has to come before the registry and window calls below. A device that does not open counts
    // as a bad argument in the exit code.
    if (!openDevice(device, &error)) return fail(exitBadArguments, error);
    if (command == "listen") return listen(seconds);
    if (command == "timeformat") return writeTimeFormat(rest[0]);
    if (command == "set") {
        // Values are written in the order given, and messages are posted only after all are
        // stored, so zaz finds the new values when it hears of them. A failure midway keeps the
        // values already written but posts nothing.
        for (const PhoneSetting& setting : settings) {
            Message m{};
            if (!writePhoneSetting(setting, &m))
                return fail(exitCannotRun, std::string("the value of ") + setting.target->name +
                                               " cannot be written");
            messages.push_back(m);
        }
        // For set, a missing zaz is no failure because the values are stored already; the other
        // sending commands end with exitNotDelivered in sendAll. With --to this check is skipped.
        if (to == nullptr && FindWindowW(u"ZAZ", u"ZAZ") == nullptr) {
            std::fprintf(stderr, "zave: zaz is not running; it reads the values when it starts\n");
            return exitDone;
        }
    }
    return sendAll(messages, to);
}
