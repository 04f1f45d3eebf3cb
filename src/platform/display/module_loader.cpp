/*
 * Keeps two lists behind one lock: the definitions of modules that can be loaded, and the modules
 * loaded now with their handles and reference counts. LoadLibraryW goes from a file name to a
 * definition, asks whether the module is present, then shares an existing handle or makes a new
 * one. GetProcAddressW and FreeLibrary start from that handle and fail once its last reference is
 * gone.
 */
#include "platform/display/module_loader.h"

#include <iterator>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "platform/display/direct_draw.h"
#include "platform/display/display_memory.h"
#include "platform/display/gapi_input.h"
#include "platform/error.h"
#include "platform/wide_string.h"

namespace {
constexpr DWORD errorModuleNotFound = 126;
constexpr DWORD errorProcedureNotFound = 127;

// A plain function, so that its address fits ModuleDefinition::present; the panel is asked anew on
// each LoadLibraryW of the module.
bool hasDirectDraw() {
    return displayPanel().hasDirectDraw;
}
bool hasGapi() {
    return displayPanel().hasGapi;
}

const ModuleExport ddrawExports[] = {
    {u"DirectDrawCreate", 0, reinterpret_cast<FARPROC>(&DirectDrawCreate)},
};
const ModuleExport gxExports[] = {
    {gxOpenInputEntry, 0, reinterpret_cast<FARPROC>(&GXOpenInput)},
    {gxCloseInputEntry, 0, reinterpret_cast<FARPROC>(&GXCloseInput)},
};

// Holds its own copy of the definition, so a later registerModule of the same name leaves a module
// that is already loaded as it was.
struct LoadedModule {
    ModuleDefinition definition;
    uintptr_t handle = 0;
    int references = 0;
};

struct ModuleTable {
    std::vector<ModuleDefinition> definitions{
        {u"ddraw.dll", &hasDirectDraw, ddrawExports, std::size(ddrawExports)},
        {u"GX.dll", &hasGapi, gxExports, std::size(gxExports)},
    };
    std::vector<LoadedModule> loaded;
    // Handles are numbers, not addresses: the first is 0x10000000, the next 0x10010000. They are
    // not reused after FreeLibrary, so a stale handle matches nothing.
    uintptr_t nextHandle = 0x10000000;
};

std::mutex tableLock;
// Never destroyed, as the other handle tables.
ModuleTable& table() {
    static auto* t = new ModuleTable();
    return *t;
}

// Both separators count: "\Windows\GX.dll" gives "GX.dll", and a name without a separator is
// returned whole. The result is a view into the caller's string.
std::u16string_view baseName(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Call with tableLock held. The pointer is good only until the loaded list next grows or shrinks.
LoadedModule* findLoaded(ModuleTable& t, HMODULE module) {
    for (LoadedModule& m : t.loaded) {
        if (m.handle == reinterpret_cast<uintptr_t>(module) && m.references > 0) return &m;
    }
    return nullptr;
}
} // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view name = baseName(fileName);
    const ModuleDefinition* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableLock);
        for (const ModuleDefinition& d : table().definitions) {
            if (wideEqualsNoCase(name, d.fileName)) found = &d;
        }
        if (found == nullptr) {
            SetLastError(errorModuleNotFound);
            return nullptr;
        }
    }
    // Asked outside the lock: whether a module is there may depend on other platform state.
    ModuleDefinition definition = *found;
    if (definition.present != nullptr && !definition.present()) {
        SetLastError(errorModuleNotFound);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(tableLock);
    ModuleTable& t = table();
    // A module already loaded gets one more reference and the same handle, so it needs as many
    // FreeLibrary calls as there were successful loads.
    for (LoadedModule& m : t.loaded) {
        if (m.references > 0 && wideEqualsNoCase(m.definition.fileName, definition.fileName)) {
            ++m.references;
            return reinterpret_cast<HMODULE>(m.handle);
        }
    }
    LoadedModule m;
    m.definition = definition;
    m.handle = t.nextHandle;
    t.nextHandle += 0x10000;
    m.references = 1;
    try {
        t.loaded.push_back(m);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(m.handle);
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> lock(tableLock);
    ModuleTable& t = table();
    LoadedModule* m = findLoaded(t, module);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->references == 0) {
        // Entries are erased as soon as they reach zero, under the same lock, so the one found
        // here is the one just released.
        for (size_t i = 0; i < t.loaded.size(); ++i) {
            if (t.loaded[i].references == 0) {
                t.loaded.erase(t.loaded.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
    return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
    std::lock_guard<std::mutex> lock(tableLock);
    LoadedModule* m = findLoaded(table(), module);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A value below 0x10000 is an ordinal and must not be read as a string. A null name counts as
    // ordinal 0, which matches no entry. Names are compared exactly, with regard to case, unlike
    // module file names.
    const uintptr_t value = reinterpret_cast<uintptr_t>(procName);
    const ModuleDefinition& d = m->definition;
    for (size_t i = 0; i < d.exportCount; ++i) {
        const ModuleExport& e = d.exports[i];
        if (value < 0x10000) {
            if (e.ordinal != 0 && e.ordinal == value) return e.entry;
        } else if (e.name != nullptr && std::u16string_view(procName) == e.name) {
            return e.entry;
        }
    }
    SetLastError(errorProcedureNotFound);
    return nullptr;
}

bool registerModule(const ModuleDefinition& module) {
    if (module.fileName == nullptr) return false;
    std::lock_guard<std::mutex> lock(tableLock);
    auto& definitions = table().definitions;
    for (ModuleDefinition& d : definitions) {
        if (wideEqualsNoCase(d.fileName, module.fileName)) {
            d = module;
            return true;
        }
    }
    try {
        definitions.push_back(module);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
