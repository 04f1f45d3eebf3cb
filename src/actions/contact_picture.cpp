/*
 * Crops the shown picture and stores it as a chosen contact's picture. setContactPicture opens the
 * address book session, has the user pick an item, saves the crop as a file in the program folder
 * and streams that file into the item's picture property. The helpers share pimApplication, so
 * openPimConnection has to come before chooseContactItem, and closePimConnection comes last, after
 * a failed open too. If opening or choosing fails, no crop is made.
 */
#include "actions/contact_picture.h"

#include <cstdlib>

#include "actions/crop_export.h"
#include "app/window_proc.h"
#include "config/diagnostic_log.h"
#include "config/settings.h"
#include "platform/display/module_loader.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle_table.h"
#include "platform/pim/contact_chooser.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "screens/render_loop.h"
#include "screens/viewer.h"

IPOutlookApp2* pimApplication = nullptr;

namespace {

// Whether this action's CoInitializeEx succeeded, so that only that one is undone: the
// thread's other users of COM (the pictures' imaging factories) keep theirs.
bool pimComInitialised = false;

// Undoes as much of openPimConnection as was done, since each half checks its own state; a second
// call in a row does nothing. The object is released while COM is still initialised.
void closePimConnection() {
    if (pimApplication != nullptr) {
        pimApplication->Logoff();
        pimApplication->Release();
        pimApplication = nullptr;
    }
    if (pimComInitialised) {
        CoUninitialize();
        pimComInitialised = false;
    }
}

} // namespace

HRESULT openPimConnection() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return hr;
    // S_FALSE, for a thread where COM was already initialised, also gets here and needs its own
    // CoUninitialize. The failures below return without cleaning up and leave that to
    // closePimConnection.
    pimComInitialised = true;
    hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                          reinterpret_cast<void**>(&pimApplication));
    if (FAILED(hr)) return hr;
    if (pimApplication == nullptr) return E_FAIL;
    return pimApplication->Logon(nullptr);
}

HRESULT chooseContactItem(IItem** item) {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (pimApplication == nullptr) return E_FAIL;
    HMODULE pimstore = LoadLibraryW(u"pimstore.dll");
    if (pimstore == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    // The chooser is looked up by ordinal: the number itself is passed where a name pointer would
    // go.
    auto choose = reinterpret_cast<ContactChooserEntry>(GetProcAddressW(
        pimstore, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(contactChooserOrdinal))));
    HRESULT hr = E_FAIL;
    ContactChooserRequest request;
    request.size = sizeof request;
    request.owner = 0;
    request.flags = 2;
    if (choose == nullptr) {
        // Read before FreeLibrary, which may change the thread's last error.
        hr = HRESULT_FROM_WIN32(GetLastError());
    } else {
        hr = choose(&request);
    }
    FreeLibrary(pimstore);
    if (FAILED(hr)) return hr;
    hr = pimApplication->GetItemFromOidEx(request.oid, 0, item);
    if (FAILED(hr)) return hr;
    return *item == nullptr ? E_FAIL : hr;
}

HRESULT setItemPicture(IItem* item, const char16_t* path) {
    if (item == nullptr || path == nullptr) return E_FAIL;
    IStream* stream = nullptr;
    HRESULT hr = item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream);
    if (FAILED(hr)) return hr;
    if (stream == nullptr) return E_FAIL;
    hr = copyFileToStream(path, stream, true);
    // The item is saved only once the whole file is written and committed; the stream is released
    // either way.
    if (SUCCEEDED(hr)) hr = item->Save();
    stream->Release();
    return hr;
}

HRESULT copyFileToStream(const char16_t* path, IStream* stream, bool setSize) {
    if (path == nullptr || stream == nullptr) return E_FAIL;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    HRESULT hr = S_OK;
    // 0xFFFFFFFF can also be the low half of a real size, so the last error decides whether the
    // call failed.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        hr = E_FAIL;
    } else if (high != 0) {
        // The whole file goes through one buffer of the low part's size: a larger one would
        // be cut, so it is refused.
        hr = E_OUTOFMEMORY;
    } else if (setSize) {
        ULARGE_INTEGER size;
        size.QuadPart = (static_cast<uint64_t>(high) << 32) | low;
        hr = stream->SetSize(size);
    }
    void* buffer = nullptr;
    if (SUCCEEDED(hr)) {
        // malloc(0) may return null, which would make an empty file look like lack of memory.
        buffer = std::malloc(low == 0 ? 1 : low);
        if (buffer == nullptr) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, low, &read, nullptr) || read != low) {
            hr = E_FAIL; // a short read would leave part of the buffer unfilled
        } else {
            ULONG written = 0;
            hr = stream->Write(buffer, low, &written);
            // A stream that took only part of the picture has not stored it.
            if (SUCCEEDED(hr))
                hr = written == low ? stream->Commit(STGC_DEFAULT) : STG_E_MEDIUMFULL;
        }
    }
    std::free(buffer);
    CloseHandle(file);
    return hr;
}

void setContactPicture() {
    if (isGifByLastCharacter(shownPicturePath())) return;
    char16_t bmpName[MAX_PATH] = {};
    char16_t jpegName[MAX_PATH] = {};
    // False when either path does not fit in MAX_PATH; the crop is then not saved, and no file is
    // deleted at the end.
    const bool named =
        programFolderFile(bmpName, u"zyvc.bmp") && programFolderFile(jpegName, u"zyvc.jpg");

    IItem* item = nullptr;
    HRESULT hr = openPimConnection();
    if (SUCCEEDED(hr)) hr = chooseContactItem(&item);
    if (SUCCEEDED(hr) && item != nullptr) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        renderFrame(); // the chooser covered the screen
        // The crop lands in workImage, which saveWithJpegPreference then writes out.
        if (!cropShownPicture(true)) {
            reportCropFailure(GetLastError());
        } else if (named) {
            char16_t used[MAX_PATH];
            const bool jpeg = saveWithJpegPreference(bmpName, jpegName, used);
            if (debugOn) logMessage(jpeg ? u"save contact pic as jpg" : u"save contact pic as bmp");
            setItemPicture(item, used);
        }
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (item == nullptr) PostMessageW(mainWindow, WM_SETFOCUS, 0, 0);

    // The item came from pimApplication, so it is released before that session is logged off.
    if (item != nullptr) item->Release();
    closePimConnection();
    // The BMP is written even when the JPEG is the one used, so both names are deleted; with
    // debugOn they stay for inspection.
    if (!debugOn && named) {
        DeleteFileW(bmpName);
        DeleteFileW(jpegName);
    }
}
