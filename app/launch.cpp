#include "app/launch.h"

#include "archive/arkive.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "platform/ui.h"

namespace presetup {

namespace {

// 4 + 13 + 10 names fill the 27 places exactly, so a new name needs a larger array here and in the
// header. The temporary archive and the setup batch file are not in the list; the window deletes
// those itself.
std::array<std::string, 27> MakeTempFiles() {
    std::array<std::string, 27> list;
    size_t n = 0;
    for (const char* name : {"zdata1.dsk", "qov_u16.ex_", "qov_u32.ex_", "qovlst.dat"})
        list[n++] = std::string("C:\\temp\\") + name;
    for (int i = 0; i <= 12; ++i) list[n++] = "C:\\temp\\qov" + std::to_string(i) + ".bmp";
    for (const char* name : {"qov.mid", "qov.wav", "qov.avi", "qov.txt", "qov.reg", "setup.inf", "qov_s16.exe",
                             "qov_s32.exe", "qov_uxx.ex_", "qov_x32.ex_"})
        list[n++] = std::string("C:\\temp\\") + name;
    return list;
}

constexpr int32_t kSecondsPerDay = 86400;

}  // namespace

const std::array<std::string, 27> kTempFiles = MakeTempFiles();

uint16_t RunAndWait(TApplication& app, TKernel& kernel, const std::string& CommandLine, uint16_t ShowState,
                    TLaunchRequest* request) {
    const uint16_t instance =
        kernel.WinExec(CommandLine.substr(0, 255), ShowState, request ? request->Start : TStartOptions{});
    // Called for a failed start as well, so the caller can log the error code.
    if (request && request->Started) request->Started(instance);
    if (instance < kFirstInstance) return instance;
    while (true) {
        app.ProcessMessages();
        // Leaving here keeps ExitCode empty although the result is still kFirstInstance.
        if (app.Terminated()) break;
        if (kernel.GetModuleUsage(instance) == 0) {
            if (request) request->ExitCode = kernel.ExitCode(instance);
            break;
        }
        app.WaitForEvent(kWaitSliceMs, kernel.InstanceWaitHandle(instance));
    }
    return kFirstInstance;
}

std::string DifferenceFromEntry(TStream& file, int32_t OriginalSize, int32_t Checksum) {
    const int64_t size = file.Size();
    if (size != OriginalSize)
        return "it holds " + std::to_string(size) + " bytes, the payload's " + std::to_string(OriginalSize);
    file.SetPosition(0);
    uint32_t sum = 0;
    try {
        sum = SumOfStream(file, size);
    } catch (const EReadError&) {
        return "it cannot be read";
    }
    if (static_cast<int32_t>(sum) != Checksum) return "its checksum is not the payload's";
    return {};
}

void DeleteTempFiles(const std::function<bool(const std::string&)>& deleteFile) {
    dos::SetCurrentDir("C:\\");
    for (const std::string& file : kTempFiles) deleteFile(file);
}

void Delay(TApplication& app, const std::function<int32_t()>& secondsOfDay, int16_t Seconds) {
    const int32_t start = secondsOfDay();
    while (true) {
        app.ProcessMessages();
        int32_t now = secondsOfDay();
        // With a start of 86399 and 2 seconds, the clock's 0, 1 and 2 count as 86400, 86401 and
        // 86402, and the last one ends the wait.
        if (now < start) now += kSecondsPerDay;  // the clock passed midnight
        if (now > start + Seconds || StopSignal() != 0) break;
        app.WaitForEvent(kWaitSliceMs);
    }
}

}  // namespace presetup
