/*
 * Counts initialisations per thread and lets CoCreateInstance make objects only on a thread whose
 * count is above 0. Creation searches a fixed table for the class identity and hands the interface
 * asked for and the place for the answer to the paired maker, whose result goes back to the
 * caller.
 */
#include "platform/com.h"

#include <cstdlib>

#include "platform/imaging/imaging.h"
#include "platform/pim/pim_objects.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
// The classes CoCreateInstance can make.
struct ComClass {
    const CLSID* clsid;
    HRESULT (*create)(REFIID iid, void** object);
};
const ComClass comClasses[] = {
    {&CLSID_ImagingFactory, &createImagingFactory},
    {&CLSID_Application, &createPimApplication},
};

struct ThreadInitialisation {
    int count = 0;
    DWORD model = 0;
};
thread_local ThreadInitialisation threadInitialisation;
} // namespace

HRESULT CoInitializeEx(void* reserved, DWORD model) {
    if (reserved != nullptr) return E_INVALIDARG;
    if (model != COINIT_MULTITHREADED && model != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
    ThreadInitialisation& init = threadInitialisation;
    if (init.count > 0) {
        // The model is compared only while the count is above 0, so after the last CoUninitialize
        // a thread may pick the other model.
        if (init.model != model) return RPC_E_CHANGED_MODE;
        ++init.count;
        return S_FALSE;
    }
    init.count = 1;
    init.model = model;
    return S_OK;
}

void CoUninitialize() {
    if (threadInitialisation.count > 0) --threadInitialisation.count;
}

int comInitialisationCount() {
    return threadInitialisation.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (threadInitialisation.count == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    for (const ComClass& c : comClasses)
        if (clsid == *c.clsid) return c.create(iid, object);
    return REGDB_E_CLASSNOTREG;
}

void* CoTaskMemAlloc(size_t bytes) {
    // malloc(0) may answer null, which a caller could take for lack of memory, so an empty request
    // gets one byte.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}
