// A minimal component object model: interface identities, reference-counted objects, the
// per-thread initialisation, creation of the program's own classes, and task memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

// Results of the object calls beyond those of types.h.
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
// A system error code as a result: 0x80070000 | code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

extern const IID IID_IUnknown;

// Every object answers its interfaces through QueryInterface and lives while references to it
// are held; Release answers the references left (the object ends at 0).
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

// QueryInterface of an object with one interface besides IUnknown: Interface, known as own.
template <typename Interface>
HRESULT queryOneInterface(Interface* self, REFIID iid, REFIID own, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == own) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Counts the initialisations of the calling thread: S_OK for the first, S_FALSE for every
// further one with the same model, RPC_E_CHANGED_MODE (not counted) for another model.
// reserved must be null (E_INVALIDARG).
HRESULT CoInitializeEx(void* reserved, DWORD model);
// Undoes one counted initialisation of the calling thread; nothing when there is none.
void CoUninitialize();
// How many initialisations the calling thread holds (0: objects cannot be created).
int comInitialisationCount();

// Creates an object of one of the program's own classes and answers the interface asked
// for: CO_E_NOTINITIALIZED on a thread without initialisation, CLASS_E_NOAGGREGATION with an
// outer object, REGDB_E_CLASSNOTREG for an unknown class or context, E_NOINTERFACE when the
// class has no such interface, E_POINTER without a place for the answer.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Task memory: blocks handed between objects and their callers (lists of codecs, ...).
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);

// Reference counting for the platform's own objects: starts at 1, ends the object at 0.
// Thread-safe, as objects may be released on another thread than the one that made them.
class ComReferenceCount {
  public:
    ULONG add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count left; the caller ends the object at 0.
    ULONG release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

  private:
    std::atomic<ULONG> count_{1};
};
