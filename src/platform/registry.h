// The registry: one SQLite database per device ("registry.db" in the device root), hives
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, case-insensitive key and value names, typed values
// kept with their exact byte length. Safe to share between processes of the same device.
#pragma once

#include <string>

#include "platform/types.h"

inline const HKEY HKEY_CURRENT_USER = 0x80000001u;
inline const HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

// Error results are the system's error codes (ERROR_SUCCESS on success).
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     DWORD samDesired, void* security, HKEY* result, DWORD* disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD samDesired, HKEY* result);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataBytes);
// data may be null to ask only for the type and size. A buffer too small for the value gives
// ERROR_MORE_DATA with *dataBytes set to the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataBytes);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the subkey with all it holds.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Enumeration by index (names in the order of their first creation); ERROR_NO_MORE_ITEMS at
// the end. nameChars: in, the room in name; out, the name's length (terminator excluded),
// also with ERROR_MORE_DATA when the name did not fit (the room needed is one more).
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved,
                   LPWSTR keyClass, DWORD* classChars, FILETIME* lastWrite);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataBytes);
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);

// The shell's helpers: a value of a subkey (null subKey: the key itself). S_OK or a failure.
HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
HRESULT RegistryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data,
                          UINT dataChars);

// Opens the registry database at a host path (normally the device's registry.db, which is
// opened by itself on first use). A database that cannot be read as one is moved aside to
// "<path>.corrupt-N" (never overwritten), a fresh one is started, and that is said once on
// stderr. False when no database can be had at all: every call then fails cleanly.
// Keys opened before are no longer valid afterwards.
bool openRegistryDatabase(const std::string& hostPath);
// Closes the database; every call then fails until openRegistryDatabase is called again.
void closeRegistryDatabase();
