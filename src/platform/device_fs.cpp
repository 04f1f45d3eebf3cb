#include "platform/device_fs.h"

namespace {
std::string rootHost;
std::vector<DeviceMount> mounts;
} // namespace

bool openDevice(const DeviceOptions& options, std::string*) {
    rootHost = options.rootDir;
    return true;
}
const std::string& deviceRootHost() { return rootHost; }
const std::vector<DeviceMount>& deviceMounts() { return mounts; }
