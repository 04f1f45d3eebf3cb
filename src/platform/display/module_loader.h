// Run-time loading of the phone's libraries: LoadLibraryW, GetProcAddress and FreeLibrary over
// a small table of the modules this emulated phone has. "ddraw.dll" (on panels with DirectDraw)
// and "GX.dll" (on panels with GAPI) are built in; other parts of the platform add theirs with
// registerModule.
#pragma once

#include <cstddef>

#include "platform/types.h"

using HMODULE = HANDLE;
using HINSTANCE = HANDLE;
// Entries are handed out under this type and called after a cast to their own type.
using FARPROC = void (*)();

// Finds the module by its file name (the last part of the path, compared without regard to
// case). Each successful call counts one reference. Null with ERROR_MOD_NOT_FOUND (126) for a
// module this phone does not have.
HMODULE LoadLibraryW(LPCWSTR fileName);
// Drops one reference; the handle stays valid until the last one is dropped. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not loaded.
BOOL FreeLibrary(HMODULE module);
// The entry of that name, or of that ordinal when the name's value is below 0x10000. Null
// with ERROR_PROC_NOT_FOUND (127) for an unknown entry and ERROR_INVALID_HANDLE for a module
// that is not loaded.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
inline FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) {
    return GetProcAddressW(module, procName);
}

struct ModuleExport {
    const char16_t* name; // null for an entry reached by ordinal only
    WORD ordinal;         // 0 for none
    FARPROC entry;
};

struct ModuleDefinition {
    const char16_t* fileName;
    bool (*present)(); // whether this phone has it now; null for always
    const ModuleExport* exports;
    size_t exportCount;
};

// Adds a module to the table (the definition's arrays must outlive the program). A second
// definition of the same file name replaces the first for later loads. False for a definition
// without a file name or when memory is short.
bool registerModule(const ModuleDefinition& module);
