// zaz-reg: the device's registry editor, for setting values such as "DebugOn" by hand.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/wide_string.h"

#include "../command_arguments.h"

namespace {

// Exit codes, as the usage text gives them.
constexpr int exitDone = 0;
// A missing value has its own code, so a script can tell it from a missing key, which openKey
// reports as bad arguments.
constexpr int exitNoValue = 1;
constexpr int exitBadArguments = 2;
constexpr int exitRegistryFailed = 3;

const char* const usageText =
    "usage: zaz-reg [--root DIR] COMMAND ARGUMENTS\n"
    "  list KEY                  subkeys (ending in \\) and values (name, type, data), one a "
    "line\n"
    "  get KEY VALUE             the value's data alone: text, a number in decimal, or hex\n"
    "  set KEY VALUE TYPE DATA   TYPE is sz (text), dword (a four-byte REG_DWORD),\n"
    "                            dword1 (a REG_DWORD holding one byte, 0 to 255) or\n"
    "                            binary (hex digits, two per byte)\n"
    "  delete KEY [VALUE]        the value, or the key with everything below it\n"
    "KEY is HKCU\\Path\\To\\Key or HKLM\\... (also HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE);\n"
    "/ may stand for \\. VALUE \"\" is the key's default value. Numbers are decimal or 0x hex.\n"
    "--root DIR uses DIR/registry.db; without it, the registry of the default device.\n"
    "Exit codes: 0 done; 1 the value does not exist (get, delete); 2 bad arguments or the\n"
    "key does not exist; 3 the registry cannot be read or written.\n";

// Takes the exit code and hands back failWith's result, so a caller can report and leave in one
// statement: return fail(...).
int fail(int code, const std::string& message) {
    return failWith("zaz-reg", code, message);
}

int badArguments(const std::string& message) {
    return fail(exitBadArguments, message + " (zaz-reg --help for usage)");
}

// Turns a registry result into text for a message. FormatMessageW returns 0 when it has no text
// for the code, and then the bare number stands in, as in "error 1234".
std::string errorText(LONG code) {
    char16_t text[256];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(code), 0, text, 256,
                       nullptr) == 0) {
        return "error " + std::to_string(code);
    }
    return utf16ToUtf8(text);
}

bool equalsNoCase(const std::string& a, const char* b) {
    return wideEqualsNoCase(utf8ToUtf16(a), utf8ToUtf16(b));
}

// A KEY argument split in two, the form that the Reg calls take: a predefined hive handle, which
// needs no closing, and the path under it.
struct KeyName {
    HKEY hive = 0;
    std::u16string path; // below the hive, backslash-separated; empty: the hive itself
};

// Splits at the first separator: "hkcu/Software/Test" gives HKEY_CURRENT_USER and "Software\Test".
// The hive name may be in either case. False means that the hive is unknown, and then key->hive
// and key->path are left as they were.
bool parseKey(const std::string& text, KeyName* key) {
    std::u16string wide = utf8ToUtf16(text);
    // Slashes are turned before the split, so both kinds may be mixed in one argument. A key name
    // that itself contains "/" can therefore not be addressed.
    for (char16_t& c : wide) {
        if (c == u'/') c = u'\\';
    }
    size_t cut = wide.find(u'\\');
    std::string hive = utf16ToUtf8(wide.substr(0, cut));
    if (equalsNoCase(hive, "HKCU") || equalsNoCase(hive, "HKEY_CURRENT_USER")) {
        key->hive = HKEY_CURRENT_USER;
    } else if (equalsNoCase(hive, "HKLM") || equalsNoCase(hive, "HKEY_LOCAL_MACHINE")) {
        key->hive = HKEY_LOCAL_MACHINE;
    } else {
        return false;
    }
    // Without a separator cut is npos, the whole text was taken as the hive, and cut + 1 would
    // wrap round to 0, so this case is chosen apart. "HKCU" and "HKCU\" both give an empty path.
    key->path = cut == std::u16string::npos ? u"" : wide.substr(cut + 1);
    return true;
}

// A number in decimal or with 0x in hex, no sign, up to limit.
bool parseNumber(const std::string& text, unsigned long long limit, DWORD* value) {
    uint64_t result = 0;
    // The parsed number is held in 64 bits and checked against limit first. Callers pass at most
    // 0xFFFFFFFF, so the narrowing to DWORD below loses nothing.
    if (!parseUnsigned(text, limit, &result)) return false;
    *value = static_cast<DWORD>(result);
    return true;
}

// Reads two digits at a time by putting "0x" before each pair: "0aff" becomes the bytes 10 and
// 255. Empty text is accepted and gives no bytes. After a failure bytes may hold the pairs before
// the bad one, so it must not be used then.
bool parseHex(const std::string& text, std::vector<BYTE>* bytes) {
    if (text.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        DWORD byte = 0;
        if (!parseNumber("0x" + text.substr(i, 2), 255, &byte)) return false;
        bytes->push_back(static_cast<BYTE>(byte));
    }
    return true;
}

// Writes two lower-case digits a byte, high half first, so 10 becomes "0a". The leading zero keeps
// the length even, which parseHex requires, so output of `get` can be passed back to `set` as
// binary.
std::string hexOf(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// UTF-16LE data cut at its first zero (or at its end when stored without one).
std::string textOf(const std::vector<BYTE>& bytes, size_t start = 0, size_t* end = nullptr) {
    std::u16string text;
    size_t i = start;
    // Testing i + 1 keeps both halves of a unit inside the data; a single odd byte at the end is
    // ignored.
    for (; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == u'\0') break;
        text += c;
    }
    // The next string starts after the two-byte zero. When the data ended without one, this lies
    // past the end: six bytes of text give 8, which stops the loop in dataOf.
    if (end != nullptr) *end = i + 2;
    return utf16ToUtf8(text);
}

// Gives the text that `get` prints and `list` shows in its last column. Types without a readable
// form here, and a REG_DWORD of unusual size, come out as hex.
std::string dataOf(DWORD type, const std::vector<BYTE>& bytes) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return textOf(bytes);
    case REG_MULTI_SZ: {
        std::string lines;
        size_t at = 0;
        // Strings follow one another, each closed by a zero, and an empty one ends the list. For
        // "a", "b" and the end mark, at goes 0, 4, 8; the string at 8 is empty, so the result is
        // "a", a newline and "b".
        while (at + 1 < bytes.size()) {
            std::string line = textOf(bytes, at, &at);
            if (line.empty()) break;
            if (!lines.empty()) lines += '\n';
            lines += line;
        }
        return lines;
    }
    case REG_DWORD:
        // One to four bytes count as a number, since `set` with dword1 stores a single byte. An
        // empty or longer value has no such reading and falls through to hex.
        if (!bytes.empty() && bytes.size() <= 4) {
            DWORD value = 0;
            // The lowest byte is stored first, so the loop runs from the last byte down: 2c 01
            // gives 1, then 1 * 256 + 44 = 300.
            for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
            return std::to_string(value);
        }
        return hexOf(bytes);
    default:
        return hexOf(bytes);
    }
}

std::string typeOf(DWORD type, size_t bytes) {
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_DWORD:
        // The size is named when it is not four, because the printed number hides it: a value of 1
        // set as dword or as dword1 looks the same in the data column.
        return bytes == 4
                   ? "REG_DWORD"
                   : "REG_DWORD (" + std::to_string(bytes) + (bytes == 1 ? " byte)" : " bytes)");
    default:
        return "type " + std::to_string(type);
    }
}

// Opens KEY for reading; the exit code when it cannot be.
int openKey(const KeyName& name, HKEY* key) {
    // On exitDone the caller owns the open key and must close it. A missing key and a malformed
    // name both count as bad arguments; other errors count as registry failures.
    LONG result = RegOpenKeyExW(name.hive, name.path.c_str(), 0, KEY_READ, key);
    if (result == ERROR_SUCCESS) return exitDone;
    if (result == ERROR_FILE_NOT_FOUND) return fail(exitBadArguments, "no such key");
    if (result == ERROR_INVALID_PARAMETER) return badArguments("bad key name");
    return fail(exitRegistryFailed, "cannot open the key: " + errorText(result));
}

// Reads a value whole: the size first, then the data.
LONG readValue(HKEY key, const std::u16string& name, DWORD* type, std::vector<BYTE>* bytes) {
    // Another process may change the value between the two queries. If it has grown, the second
    // one reports ERROR_MORE_DATA and the loop asks for the size afresh. Other errors go back to
    // the caller unchanged, so getValue can recognise a missing value.
    for (;;) {
        DWORD size = 0;
        LONG result = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
        if (result != ERROR_SUCCESS) return result;
        bytes->assign(size, 0);
        result = RegQueryValueExW(key, name.c_str(), nullptr, type, bytes->data(), &size);
        if (result == ERROR_MORE_DATA) continue; // it grew in between
        // The second query sets size to what it delivered, so a value that shrank in between
        // leaves no zero bytes at the end.
        if (result == ERROR_SUCCESS) bytes->resize(size);
        return result;
    }
}

int listKey(const KeyName& name) {
    HKEY key = 0;
    int code = openKey(name, &key);
    if (code != exitDone) return code;
    // Room for 255 characters and the closing zero, the Windows limit for a key name. Value names
    // can be longer, so the second loop enlarges the buffer.
    std::vector<char16_t> text(256);
    for (DWORD index = 0;; ++index) {
        DWORD chars = static_cast<DWORD>(text.size());
        LONG result =
            RegEnumKeyExW(key, index, text.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) {
            RegCloseKey(key);
            return fail(exitRegistryFailed, "cannot list the key: " + errorText(result));
        }
        std::printf("%s\\\n", utf16ToUtf8(text.data()).c_str());
    }
    for (DWORD index = 0;; ++index) {
        // chars is both input and output: capacity going in, name length coming out. It has to be
        // set again on each turn, or a short name would shrink the capacity for the next.
        DWORD chars = static_cast<DWORD>(text.size());
        DWORD type = REG_NONE;
        LONG result =
            RegEnumValueW(key, index, text.data(), &chars, nullptr, &type, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) {
            text.resize(chars + 1);
            // Undoes the loop's ++index so that the same value is asked for again with the larger
            // buffer. At index 0 the unsigned number wraps round and the increment brings it back
            // to 0.
            --index;
            continue;
        }
        if (result == ERROR_NO_MORE_ITEMS) break;
        std::vector<BYTE> bytes;
        // The enumeration supplies just the name; readValue then fetches type and data by that
        // name, with its own handling of a changing size.
        if (result == ERROR_SUCCESS) result = readValue(key, text.data(), &type, &bytes);
        if (result != ERROR_SUCCESS) {
            RegCloseKey(key);
            return fail(exitRegistryFailed, "cannot list the key: " + errorText(result));
        }
        std::string valueName = chars == 0 ? "(default)" : utf16ToUtf8(text.data());
        std::printf("%s\t%s\t%s\n", valueName.c_str(), typeOf(type, bytes.size()).c_str(),
                    dataOf(type, bytes).c_str());
    }
    RegCloseKey(key);
    return exitDone;
}

int getValue(const KeyName& name, const std::string& valueName) {
    HKEY key = 0;
    int code = openKey(name, &key);
    if (code != exitDone) return code;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    LONG result = readValue(key, utf8ToUtf16(valueName), &type, &bytes);
    // Closed before the result is looked at, so that one call serves the failure returns as well
    // as success.
    RegCloseKey(key);
    if (result == ERROR_FILE_NOT_FOUND) return fail(exitNoValue, "no such value: " + valueName);
    if (result != ERROR_SUCCESS)
        return fail(exitRegistryFailed, "cannot read the value: " + errorText(result));
    std::printf("%s\n", dataOf(type, bytes).c_str());
    return exitDone;
}

// The data of `set` in its stored form; the exit code when TYPE or DATA is bad.
int parseData(const std::string& typeName, const std::string& data, DWORD* type,
              std::vector<BYTE>* bytes) {
    DWORD number = 0;
    // Type names are compared exactly, in lower case. The sz and dword branches append to bytes,
    // so it must arrive empty, as main passes it.
    if (typeName == "sz") {
        *type = REG_SZ;
        std::u16string text = utf8ToUtf16(data);
        // Runs one step past the text to store the closing zero, which belongs to the data of a
        // REG_SZ. "Hi" becomes 48 00 69 00 00 00, and empty text still stores two bytes.
        for (size_t i = 0; i <= text.size(); ++i) {
            char16_t c = i < text.size() ? text[i] : u'\0';
            bytes->push_back(static_cast<BYTE>(c & 0xFF));
            bytes->push_back(static_cast<BYTE>(c >> 8));
        }
    } else if (typeName == "dword" || typeName == "dword1") {
        *type = REG_DWORD;
        // Both types store a REG_DWORD, low byte first, and differ in length: 300 as dword gives
        // 2c 01 00 00, while dword1 refuses it, since its limit of 255 ensures that one byte holds
        // the number.
        bool one = typeName == "dword1";
        if (!parseNumber(data, one ? 0xFFull : 0xFFFFFFFFull, &number)) {
            return badArguments("not a number from 0 to " +
                                std::string(one ? "255" : "4294967295") + ": " + data);
        }
        for (int i = 0; i < (one ? 1 : 4); ++i)
            bytes->push_back(static_cast<BYTE>(number >> (8 * i)));
    } else if (typeName == "binary") {
        *type = REG_BINARY;
        if (!parseHex(data, bytes)) return badArguments("not hex digits, two per byte: " + data);
    } else {
        return badArguments("unknown type " + typeName + " (sz, dword, dword1 or binary)");
    }
    return exitDone;
}

int setValue(const KeyName& name, const std::string& valueName, DWORD type,
             const std::vector<BYTE>& bytes) {
    HKEY key = 0;
    // Opens the key if it exists and creates it otherwise, so unlike `get` and `delete`, `set` has
    // no "no such key" failure.
    LONG result = RegCreateKeyExW(name.hive, name.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result == ERROR_INVALID_PARAMETER) return badArguments("bad key name");
    if (result != ERROR_SUCCESS)
        return fail(exitRegistryFailed, "cannot create the key: " + errorText(result));
    std::u16string wideName = utf8ToUtf16(valueName);
    result = RegSetValueExW(key, wideName.c_str(), 0, type, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
    // The flush is part of the write: if it fails, the command reports that the value could not be
    // written, even though RegSetValueExW succeeded.
    if (result == ERROR_SUCCESS) result = RegFlushKey(key);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return fail(exitRegistryFailed, "cannot write the value: " + errorText(result));
    return exitDone;
}

// A null valueName means the key itself. A pointer to an empty string means the key's default
// value, so the two must not be merged into one test for emptiness.
int deleteEntry(const KeyName& name, const std::string* valueName) {
    if (valueName == nullptr) {
        LONG result = RegDeleteKeyW(name.hive, name.path.c_str());
        if (result == ERROR_FILE_NOT_FOUND) return fail(exitBadArguments, "no such key");
        if (result == ERROR_ACCESS_DENIED) return badArguments("a hive cannot be deleted");
        if (result != ERROR_SUCCESS)
            return fail(exitRegistryFailed, "cannot delete the key: " + errorText(result));
        // The deleted key has no handle to flush, so the flush goes through its hive.
        RegFlushKey(name.hive);
        return exitDone;
    }
    HKEY key = 0;
    int code = openKey(name, &key);
    if (code != exitDone) return code;
    std::u16string wideName = utf8ToUtf16(*valueName);
    LONG result = RegDeleteValueW(key, wideName.c_str());
    if (result == ERROR_SUCCESS) RegFlushKey(key);
    RegCloseKey(key);
    if (result == ERROR_FILE_NOT_FOUND) return fail(exitNoValue, "no such value: " + *valueName);
    if (result != ERROR_SUCCESS)
        return fail(exitRegistryFailed, "cannot delete the value: " + errorText(result));
    return exitDone;
}

// Makes each missing folder from the top down, since mkdir adds one level at a time: "data/reg" is
// tried as "data", then "data/reg". Starting at 1 skips a leading "/", which would give an empty
// name.
bool makeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is accepted because another process may have made the folder after the stat
        // above.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Opens the registry of --root DIR or of the default device; the exit code when it fails.
int openRegistry(const std::string& root) {
    std::string path;
    if (!root.empty()) {
        if (!makeFolders(root))
            return fail(exitBadArguments,
                        "cannot make the folder " + root + ": " + std::strerror(errno));
        path = root + "/registry.db";
    } else {
        std::string error;
        // The device has to be open before deviceRootHost is asked for its folder.
        if (!openDevice(DeviceOptions{}, &error)) return fail(exitBadArguments, error);
        path = deviceRootHost() + "/registry.db";
    }
    if (!openRegistryDatabase(path))
        return fail(exitRegistryFailed, "cannot open the registry " + path);
    return exitDone;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string root;
    size_t at = 0;
    // Options are taken just before the command. Scanning stops at the first other argument, so
    // DATA or a value name that begins with "--" reaches the command intact.
    while (at < args.size() && args[at].rfind("--", 0) == 0) {
        const std::string& option = args[at];
        if (option == "--help") {
            std::fputs(usageText, stdout);
            return exitDone;
        }
        if (option == "--root" && at + 1 < args.size()) {
            root = args[at + 1];
            at += 2;
        } else if (option.rfind("--root=", 0) == 0) {
            root = option.substr(7);
            ++at;
        } else if (option == "--root") {
            return badArguments("--root needs a folder");
        } else {
            return badArguments("unknown option " + option);
        }
        // An empty folder is refused here because openRegistry reads an empty root as "no --root
        // given" and would quietly use the default device's registry.
        if (root.empty()) return badArguments("--root needs a folder");
    }
    if (at < args.size() && args[at] == "-h") {
        std::fputs(usageText, stdout);
        return exitDone;
    }
    if (at >= args.size()) return badArguments("no command");

    const std::string command = args[at];
    std::vector<std::string> rest(args.begin() + static_cast<long>(at) + 1, args.end());
    size_t wantMin = 0, wantMax = 0;
    if (command == "list") {
        wantMin = wantMax = 1;
    } else if (command == "get") {
        wantMin = wantMax = 2;
    } else if (command == "set") {
        wantMin = wantMax = 4;
    } else if (command == "delete") {
        wantMin = 1;
        wantMax = 2;
    } else {
        return badArguments("unknown command " + command);
    }
    // The indexing of rest below relies on this check: `set` reads up to rest[3], `get` reads
    // rest[1], and every command reads rest[0].
    if (rest.size() < wantMin || rest.size() > wantMax)
        return badArguments("wrong number of arguments for " + command);
    KeyName key;
    if (!parseKey(rest[0], &key))
        return badArguments("a key starts with HKCU\\ or HKLM\\: " + rest[0]);

    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    // TYPE and DATA are checked before the registry is opened, so a mistyped command neither makes
    // folders nor touches a database.
    if (command == "set") {
        int code = parseData(rest[2], rest[3], &type, &bytes);
        if (code != exitDone) return code;
    }

    int code = openRegistry(root);
    if (code != exitDone) return code;
    // From here on failures are kept in code rather than returned at once, so that the database is
    // closed after a failed command too.
    if (command == "list") {
        code = listKey(key);
    } else if (command == "get") {
        code = getValue(key, rest[1]);
    } else if (command == "set") {
        code = setValue(key, rest[1], type, bytes);
    } else {
        code = deleteEntry(key, rest.size() == 2 ? &rest[1] : nullptr);
    }
    // The last connection to close folds the write-ahead log into the database file.
    closeRegistryDatabase();
    return code;
}
