// The program's start on the host: the command line, the emulated device, the diagnostic
// log, the front end, and the phone program's own start.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_recorder.h"
#include "app/memory_tuning.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "app/startup.h"
#include "app/window_proc.h"
#include "config/diagnostic_log.h"
#include "platform/device_fs.h"
#include "platform/device_profile.h"
#include "platform/frontend/sdl_frontend.h"
#include "platform/wide_string.h"

namespace {
// The front end gets this function and not a handle, because it starts before runPhoneProgram;
// mainWindow is read at the time of each call.
HWND inputTarget() {
    return mainWindow;
}
} // namespace

// Returns 2 when preparation fails and 0 after help, version or the mount list; otherwise the
// result comes from the script or the phone program.
int zazMain(int argc, char** argv) {
    tuneHeapForPictures();
    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "zaz: %s (see zaz --help)\n", error.c_str());
        return 2;
    }
    if (line.showHelp) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (line.showVersion) {
        std::puts("zaz 0.40");
        return 0;
    }
    std::vector<ScriptCommand> script;
    if (!line.scriptPath.empty() && !loadScript(line.scriptPath, &script, &error)) {
        std::fprintf(stderr, "zaz: %s\n", error.c_str());
        return 2;
    }
    selectDeviceProfile(line.deviceName);
    if (!openDevice(line.device, &error)) {
        std::fprintf(stderr, "zaz: %s\n", error.c_str());
        return 2;
    }
    // The list needs the opened device, and returning here keeps the front end, the log and the
    // phone program from starting.
    if (line.listMounts) {
        std::printf("%-28s %s\n", "\\", deviceRootHost().c_str());
        for (const DeviceMount& mount : deviceMounts()) {
            std::printf("%-28s %s%s\n", utf16ToUtf8(mount.devicePath).c_str(),
                        mount.hostPath.c_str(), mount.temporary ? " (storage card)" : "");
        }
        return 0;
    }
    // Stays empty without a host target, so runPhoneProgram then gets an empty string and not a
    // null pointer.
    std::u16string target;
    if (!line.hostTarget.empty()) target = devicePathForHost(line.hostTarget);

    if (!line.headless && !startSdlFrontend(line.zoom, inputTarget, &error)) {
        std::fprintf(stderr, "zaz: %s\n", error.c_str());
        return 2;
    }
    if (!line.scriptPath.empty()) startScriptRunner(std::move(script));
    if (!line.recordDir.empty() && !startFrameRecorder(line.recordDir)) {
        std::fprintf(stderr, "zaz: cannot record into %s\n", line.recordDir.c_str());
        return 2;
    }
    // Must come before runPhoneProgram, because writeLogLine drops lines while logFile is null.
    startDiagnosticLog();
    int code = runPhoneProgram(target.c_str());
    if (!line.headless) stopSdlFrontend();
    // A script's non-zero status wins over the program's own code: status 3 with code 0 gives 3.
    if (!line.scriptPath.empty() && scriptRunnerStatus() != 0) return scriptRunnerStatus();
    return code;
}
