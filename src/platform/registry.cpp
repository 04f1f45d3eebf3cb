/*
 * Answers registry calls from a database that the registryStore functions read and write. One
 * process-wide state maps open handles to key rows, and its lock is held around the store calls. A
 * call that works on a key locks through lockRegistry, lets ready open the database on first use,
 * gets its row from keyRow and then follows the path or touches the values. Changes run between
 * begin and commit and are rolled back on failure. A handle can outlive its key, so calls also ask
 * whether the row still exists.
 */
#include "platform/registry.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/device_fs.h"
#include "platform/error.h"
#include "platform/registry_store.h"
#include "platform/wide_string.h"

namespace {

// The longest key name component the registry accepts, in characters.
constexpr size_t maxKeyNameChars = 255;

struct RegistryState {
    std::mutex lock;
    // Open keys: handle number -> key row. Numbers start high, step by 4, are never reused.
    std::unordered_map<HKEY, int64_t> openKeys;
    HKEY nextKey = 0x2000;
    // Set by the first attempt, whether it worked or not, so that a failed opening is not repeated
    // on every call. openError keeps the reason for the later ones.
    bool openTried = false;
    DWORD openError = ERROR_CANTOPEN;
};

// The language runs the initialisation of a static local only once, even when several threads make
// the first call together.
RegistryState& registry() {
    // Kept for the whole process, also while static destructors run (the log closes late).
    static auto* state = new RegistryState();
    return *state;
}

// Packs a Win32 error into the failure form of an HRESULT: error 2 becomes 0x80070002. Success
// must be S_OK, so it is handled apart.
HRESULT hresultFromError(DWORD error) {
    return error == ERROR_SUCCESS ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// The registry's lock. Before the database's first opening the device is opened first, with
// the lock free: opening the device writes its first values through these same functions,
// which would otherwise wait on the lock held here.
std::unique_lock<std::mutex> lockRegistry(RegistryState& state) {
    std::unique_lock<std::mutex> guard(state.lock);
    if (registryStoreIsOpen() || state.openTried) return guard;
    guard.unlock();
    deviceRootHost();
    // Another thread may have opened the database while the lock was free, so the test above no
    // longer counts; ready tests again under the lock.
    guard.lock();
    return guard;
}

// The database, opened from the device root on first use. Called with the lock held.
DWORD ready(RegistryState& state) {
    if (registryStoreIsOpen()) return ERROR_SUCCESS;
    if (!state.openTried) {
        state.openTried = true;
        // This runs with the lock held, which is why lockRegistry has to open the device
        // beforehand.
        const std::string& root = deviceRootHost();
        if (root.empty()) {
            state.openError = ERROR_PATH_NOT_FOUND;
        } else {
            registryStoreOpen(root + "/registry.db", &state.openError);
        }
    }
    // After a failed attempt later calls come straight here and get the same error again.
    return registryStoreIsOpen() ? ERROR_SUCCESS : state.openError;
}

// The two hives are fixed rows without an entry in openKeys. Only the handle is checked here;
// whether its row still exists in the database is for the caller to find out.
DWORD keyRow(const RegistryState& state, HKEY key, int64_t* row) {
    if (key == HKEY_CURRENT_USER) {
        *row = registryCurrentUserId;
    } else if (key == HKEY_LOCAL_MACHINE) {
        *row = registryLocalMachineId;
    } else {
        auto it = state.openKeys.find(key);
        if (it == state.openKeys.end()) return ERROR_INVALID_HANDLE;
        *row = it->second;
    }
    return ERROR_SUCCESS;
}

// Splits a key path at its backslashes; empty components (doubled, leading or trailing
// backslashes) name nothing. No components: the key itself.
DWORD splitKeyPath(LPCWSTR subKey, std::vector<std::u16string_view>* parts) {
    // The parts are views into subKey's own characters, so they are valid only as long as that
    // string is.
    parts->clear();
    std::u16string_view path(subKey != nullptr ? subKey : u"");
    size_t start = 0;
    // "A\\B" with two backslashes gives "A", an empty piece that is skipped, and "B". After the
    // last piece start is size() + 1, which ends the loop; an empty path passes once and adds
    // nothing.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) {
            if (end - start > maxKeyNameChars) return ERROR_INVALID_PARAMETER;
            parts->push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// Null and an empty string become the same empty name, so both reach the same value.
std::u16string_view valueNameOf(LPCWSTR valueName) {
    return valueName != nullptr ? std::u16string_view(valueName) : std::u16string_view();
}

// Finds the key a path names below row; ERROR_FILE_NOT_FOUND when a component is missing.
DWORD walk(int64_t row, const std::vector<std::u16string_view>& parts, int64_t* found) {
    // The starting row is tested first, so a handle to a deleted key fails even when the path is
    // empty. row then moves down one component at a time, and *found is written only at the end of
    // a complete walk.
    DWORD result = registryStoreKeyExists(row);
    for (size_t i = 0; result == ERROR_SUCCESS && i < parts.size(); ++i) {
        result = registryStoreFindChild(row, parts[i], &row);
    }
    if (result == ERROR_SUCCESS) *found = row;
    return result;
}

// The key row of (key, subKey) for the one-call helpers; the lock is held.
DWORD resolve(RegistryState& state, HKEY key, LPCWSTR subKey, int64_t* found) {
    // Each step runs only while status is still ERROR_SUCCESS, so the first failure is the one
    // returned. The calls below use the same pattern.
    DWORD result = ready(state);
    int64_t row = 0;
    if (result == ERROR_SUCCESS) result = keyRow(state, key, &row);
    std::vector<std::u16string_view> parts;
    if (result == ERROR_SUCCESS) result = splitKeyPath(subKey, &parts);
    if (result == ERROR_SUCCESS) result = walk(row, parts, found);
    return result;
}

// Opening a key twice gives two handles, for example 0x2000 and 0x2004, and each needs its own
// RegCloseKey.
HKEY addOpenKey(RegistryState& state, int64_t row) {
    HKEY handle = state.nextKey;
    state.nextKey += 4;
    state.openKeys[handle] = row;
    return handle;
}

// A missing value tells apart a key that is gone from a name that is not there.
DWORD missingValue(int64_t row) {
    DWORD exists = registryStoreKeyExists(row);
    return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
}

void putFileTime(FILETIME* time, uint64_t value) {
    if (time == nullptr) return;
    // 0x100000002 is split into the low half 2 and the high half 1.
    time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// Copies an enumerated name into the caller's room; ERROR_MORE_DATA when it does not fit.
// *nameChars becomes the name's length (terminator excluded) either way.
DWORD putName(const std::u16string& text, LPWSTR name, DWORD* nameChars) {
    // The room has to be read before the length overwrites it.
    DWORD room = *nameChars;
    *nameChars = static_cast<DWORD>(text.size());
    // Equal sizes do not fit because the terminator needs a place as well: room 4 takes three
    // characters. When the name does not fit, the buffer is not touched.
    if (text.size() >= room) return ERROR_MORE_DATA;
    text.copy(name, text.size());
    name[text.size()] = u'\0';
    return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    std::vector<std::u16string_view> parts;
    if (status == ERROR_SUCCESS) status = splitKeyPath(subKey, &parts);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);

    // Handle and path are checked before the transaction begins, so the returns above have nothing
    // to roll back. All components are added in this one transaction, so a failure half way does
    // not leave part of the path behind.
    status = registryStoreBegin();
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    bool created = false;
    status = registryStoreKeyExists(row);
    for (size_t i = 0; status == ERROR_SUCCESS && i < parts.size(); ++i) {
        int64_t parent = row;
        // Below a key made a moment ago nothing can exist, so after the first new component the
        // lookup is skipped and the rest are added directly. For A\B\C with only A present, B is
        // looked up and added, and C is just added.
        status = created ? ERROR_FILE_NOT_FOUND : registryStoreFindChild(parent, parts[i], &row);
        if (status == ERROR_FILE_NOT_FOUND) {
            status = registryStoreAddChild(parent, parts[i], &row);
            created = true;
        }
    }
    // The handle is given out only after the commit, so it cannot name a row that was rolled back.
    if (status == ERROR_SUCCESS) status = registryStoreCommit();
    if (status != ERROR_SUCCESS) {
        registryStoreRollback();
        return static_cast<LONG>(status);
    }
    *result = addOpenKey(state, row);
    // One new component is enough for REG_CREATED_NEW_KEY, even if its parents were there before.
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, DWORD, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    int64_t row = 0;
    // Opening changes nothing in the store and needs no transaction. On failure *result is not
    // touched and no handle is used up.
    DWORD status = resolve(state, key, subKey, &row);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    *result = addOpenKey(state, row);
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataBytes) {
    // Null data is accepted together with a length of 0, which stores an empty value.
    if (data == nullptr && dataBytes != 0) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status == ERROR_SUCCESS) status = registryStoreBegin();
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    // The handle may belong to a key deleted since it was opened. This test, inside the
    // transaction, keeps a value from being written for a row that is gone.
    status = registryStoreKeyExists(row);
    if (status == ERROR_SUCCESS)
        status = registryStoreWriteValue(row, valueNameOf(valueName), type, data, dataBytes);
    if (status == ERROR_SUCCESS) status = registryStoreCommit();
    if (status != ERROR_SUCCESS) registryStoreRollback();
    return static_cast<LONG>(status);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataBytes) {
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    DWORD foundType = REG_NONE;
    DWORD size = 0;
    // Without dataBytes the store is told that there is no room.
    status = registryStoreReadValue(row, valueNameOf(valueName), &foundType, data,
                                    dataBytes != nullptr ? *dataBytes : 0, &size);
    if (status == ERROR_FILE_NOT_FOUND) return static_cast<LONG>(missingValue(row));
    // ERROR_MORE_DATA is let through, unlike other failures, so that the caller also gets the type
    // and size the store reported and can come back with a larger buffer.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return static_cast<LONG>(status);
    if (type != nullptr) *type = foundType;
    if (dataBytes != nullptr) *dataBytes = size;
    return static_cast<LONG>(status);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status == ERROR_SUCCESS) status = registryStoreBegin();
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    status = registryStoreDeleteValue(row, valueNameOf(valueName));
    // missingValue does not return ERROR_SUCCESS, so a value that was not found skips the commit
    // and ends in the rollback.
    if (status == ERROR_FILE_NOT_FOUND) status = missingValue(row);
    if (status == ERROR_SUCCESS) status = registryStoreCommit();
    if (status != ERROR_SUCCESS) registryStoreRollback();
    return static_cast<LONG>(status);
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    std::vector<std::u16string_view> parts;
    if (status == ERROR_SUCCESS) status = splitKeyPath(subKey, &parts);
    if (status == ERROR_SUCCESS) status = registryStoreBegin();
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    int64_t target = 0;
    // A null or empty subKey names the key itself, so target can be the handle's own key. That is
    // how a hive can turn up in the next test.
    status = walk(row, parts, &target);
    if (status == ERROR_SUCCESS &&
        (target == registryCurrentUserId || target == registryLocalMachineId)) {
        status = ERROR_ACCESS_DENIED; // a hive itself cannot go
    }
    // Handles open on the deleted keys stay in openKeys. Later calls through them find the row
    // missing, and RegCloseKey still accepts them.
    if (status == ERROR_SUCCESS) status = registryStoreDeleteTree(target);
    if (status == ERROR_SUCCESS) status = registryStoreCommit();
    if (status != ERROR_SUCCESS) registryStoreRollback();
    return static_cast<LONG>(status);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD*, LPWSTR keyClass,
                   DWORD* classChars, FILETIME* lastWrite) {
    if (name == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    std::u16string found;
    uint64_t written = 0;
    status = registryStoreEnumKey(row, index, &found, &written);
    // The end of the list is reported only while the key exists; for a key that is gone, the
    // caller gets the error from the existence test instead.
    if (status == ERROR_NO_MORE_ITEMS) {
        DWORD exists = registryStoreKeyExists(row);
        return static_cast<LONG>(exists == ERROR_SUCCESS ? status : exists);
    }
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    // When the name does not fit, the call ends here with the needed length in *nameChars; class
    // and time are not written.
    status = putName(found, name, nameChars);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    // Keys have no class here.
    if (classChars != nullptr) {
        if (keyClass != nullptr && *classChars > 0) keyClass[0] = u'\0';
        *classChars = 0;
    }
    putFileTime(lastWrite, written);
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataBytes) {
    if (name == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status != ERROR_SUCCESS) return static_cast<LONG>(status);
    std::u16string found;
    DWORD foundType = REG_NONE;
    DWORD size = 0;
    DWORD dataStatus = registryStoreEnumValue(row, index, &found, &foundType, data,
                                              dataBytes != nullptr ? *dataBytes : 0, &size);
    // As in RegEnumKeyExW, the end of the list counts only if the key is still there.
    if (dataStatus == ERROR_NO_MORE_ITEMS) {
        DWORD exists = registryStoreKeyExists(row);
        return static_cast<LONG>(exists == ERROR_SUCCESS ? dataStatus : exists);
    }
    if (dataStatus != ERROR_SUCCESS && dataStatus != ERROR_MORE_DATA)
        return static_cast<LONG>(dataStatus);
    // Data that did not fit does not stop the call here. Name, type and size are all handed over,
    // so one failed call tells the caller both lengths to make room for.
    status = putName(found, name, nameChars);
    if (type != nullptr) *type = foundType;
    if (dataBytes != nullptr) *dataBytes = size;
    // A name that does not fit takes precedence over the status of the data.
    return static_cast<LONG>(status != ERROR_SUCCESS ? status : dataStatus);
}

LONG RegFlushKey(HKEY key) {
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    DWORD status = ready(state);
    int64_t row = 0;
    // The row serves only to refuse an invalid handle; the flush takes no row and is not limited
    // to this key.
    if (status == ERROR_SUCCESS) status = keyRow(state, key, &row);
    if (status == ERROR_SUCCESS) status = registryStoreFlush();
    return static_cast<LONG>(status);
}

LONG RegCloseKey(HKEY key) {
    // The hives have no entry in openKeys, so closing one does nothing and can be repeated.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    RegistryState& state = registry();
    // Locks directly instead of through lockRegistry: closing a handle needs no database and must
    // not cause one to be opened.
    std::lock_guard<std::mutex> guard(state.lock);
    // Handle numbers are not reused, so closing the same handle twice gives ERROR_INVALID_HANDLE
    // and cannot hit another key.
    return state.openKeys.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data) {
    if (data == nullptr) return E_INVALIDARG;
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    int64_t row = 0;
    // resolve goes from root and path straight to the row, so no handle is opened that would need
    // closing.
    DWORD status = resolve(state, root, subKey, &row);
    BYTE bytes[4] = {};
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (status == ERROR_SUCCESS)
        status = registryStoreReadValue(row, valueNameOf(valueName), &type, bytes, 4, &size);
    if (status != ERROR_SUCCESS) return hresultFromError(status);
    // A shorter value can be read without an error and is refused here, like one of another type.
    // The bytes are joined lowest first, whatever the host's byte order: 01 02 00 00 gives 0x201,
    // or 513.
    if (type != REG_DWORD || size != 4) return E_INVALIDARG;
    *data = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
            static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return S_OK;
}

HRESULT RegistryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data,
                          UINT dataChars) {
    if (data == nullptr || dataChars == 0) return E_INVALIDARG;
    // Emptied before anything can fail, so from here on the caller has a terminated string after
    // any error.
    data[0] = u'\0';
    RegistryState& state = registry();
    std::unique_lock<std::mutex> guard = lockRegistry(state);
    int64_t row = 0;
    DWORD status = resolve(state, root, subKey, &row);
    DWORD type = REG_NONE;
    DWORD size = 0;
    uint64_t roomBytes = static_cast<uint64_t>(dataChars) * sizeof(char16_t);
    // Half of the UINT range is already too much: 0x80000000 characters are 0x100000000 bytes, one
    // more than a DWORD can hold. The product is therefore formed in 64 bits and capped.
    DWORD capacity = roomBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(roomBytes);
    if (status == ERROR_SUCCESS) {
        status = registryStoreReadValue(row, valueNameOf(valueName), &type,
                                        reinterpret_cast<BYTE*>(data), capacity, &size);
    }
    if (status != ERROR_SUCCESS) {
        // The store was given data as its own buffer, so the start is cleared again in case
        // something was written there.
        data[0] = u'\0';
        return hresultFromError(status);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        data[0] = u'\0';
        return E_INVALIDARG;
    }
    // The text ends at its first zero, or with the data when it was stored without one.
    size_t chars = size / sizeof(char16_t);
    // An odd last byte is not a character: 7 bytes count as 3.
    size_t length = 0;
    while (length < chars && data[length] != u'\0') ++length;
    // Happens when the value fills the buffer without a zero, for example 8 bytes of text for
    // dataChars 4: no place is left for the terminator. With three such characters the zero goes
    // into data[3].
    if (length >= dataChars) {
        data[0] = u'\0';
        return hresultFromError(ERROR_INSUFFICIENT_BUFFER);
    }
    data[length] = u'\0';
    return S_OK;
}

bool openRegistryDatabase(const std::string& hostPath) {
    RegistryState& state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    // Open handles refer to rows of the database used so far, so they all become invalid. nextKey
    // goes on counting, so an old handle cannot match a new key.
    state.openKeys.clear();
    // Keeps ready from opening the device's own registry.db if this opening fails; calls then
    // return the error stored here.
    state.openTried = true;
    return registryStoreOpen(hostPath, &state.openError);
}

void closeRegistryDatabase() {
    RegistryState& state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    registryStoreClose();
    state.openKeys.clear();
    // Left true so that a later call does not open the database again by itself. Calls fail with
    // ERROR_CANTOPEN until openRegistryDatabase succeeds.
    state.openTried = true;
    state.openError = ERROR_CANTOPEN;
}
