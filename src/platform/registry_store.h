// The registry's SQLite store: one connection, its statements, and the row operations the
// registry calls are built from. Keys are rows named by their id; the two hives are the rows
// 1 (HKEY_CURRENT_USER) and 2 (HKEY_LOCAL_MACHINE). Names are kept as first written, with an
// upper-cased copy that lookups match against.
//
// Not locked: the registry calls hold their own lock around every use. Every function answers
// a system error code (ERROR_SUCCESS when done).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

constexpr int64_t registryCurrentUserId = 1;
constexpr int64_t registryLocalMachineId = 2;

// Opens (creating when missing) the database at hostPath, replacing any open one. A file that
// is not a readable registry database is moved aside to "<hostPath>.corrupt-N" (the first free
// N) and a fresh one is started; that is said once on stderr. False when no database can be
// had; *error then holds the code the calls should fail with.
bool registryStoreOpen(const std::string& hostPath, DWORD* error);
void registryStoreClose();
bool registryStoreIsOpen();

// A write transaction (taken at once, waiting for other processes up to the busy timeout).
DWORD registryStoreBegin();
DWORD registryStoreCommit();
void registryStoreRollback();
// Makes every committed change durable in the database file.
DWORD registryStoreFlush();

// ERROR_SUCCESS when the key still exists, ERROR_KEY_DELETED when it is gone.
DWORD registryStoreKeyExists(int64_t key);
// ERROR_FILE_NOT_FOUND when the key has no child of that name.
DWORD registryStoreFindChild(int64_t parent, std::u16string_view name, int64_t* child);
DWORD registryStoreAddChild(int64_t parent, std::u16string_view name, int64_t* child);
// Deletes the key, every key below it and all their values.
DWORD registryStoreDeleteTree(int64_t key);

// Reads a value: *type and *size always (when found); the data is copied only when data is not
// null and capacity holds it, else ERROR_MORE_DATA (with data non-null). ERROR_FILE_NOT_FOUND
// when the key has no such value.
DWORD registryStoreReadValue(int64_t key, std::u16string_view name, DWORD* type, BYTE* data,
                             DWORD capacity, DWORD* size);
DWORD registryStoreWriteValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data,
                              DWORD size);
DWORD registryStoreDeleteValue(int64_t key, std::u16string_view name);

// The index-th subkey or value in the order of first creation; ERROR_NO_MORE_ITEMS past the
// end. *lastWrite is the key's last change in FILETIME units (100 ns since 1601).
DWORD registryStoreEnumKey(int64_t parent, DWORD index, std::u16string* name, uint64_t* lastWrite);
DWORD registryStoreEnumValue(int64_t key, DWORD index, std::u16string* name, DWORD* type,
                             BYTE* data, DWORD capacity, DWORD* size);
