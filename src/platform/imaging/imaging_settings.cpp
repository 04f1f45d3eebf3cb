#include "platform/imaging/imaging_settings.h"

#include "platform/device_fs.h"
#include "platform/registry.h"

const char16_t* const imagingSettingsKey = u"System\\Imaging";
const char16_t* const exifOrientationValue = u"ExifOrientation";

bool exifOrientationSetting() {
    // The device is opened first, outside the registry: a registry call that has to open the
    // device itself would seed the device's registry from inside its own lock.
    deviceRootHost();
    DWORD value = 1;
    if (RegistryGetDWORD(HKEY_LOCAL_MACHINE, imagingSettingsKey, exifOrientationValue, &value) !=
        S_OK) {
        return true;
    }
    return value != 0;
}
