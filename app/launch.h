// Starting the setup program and waiting for it, the timed wait, and the clean-up of the
// temporary folder.
//
// The two wait loops keep the window alive by pumping between their tests; between passes
// they block in TApplication::WaitForEvent for a few milliseconds at most (or until input
// arrives or the child ends), so that waiting does not keep a processor core busy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "payload/payload_format.h"
#include "platform/process.h"

namespace presetup {

class TApplication;
class TStream;

constexpr const char* kTempDir = "C:\\temp";
constexpr const char* kSetupBatch = "C:\\temp\\qovsetup.bat";
constexpr const char* kSetup32 = "C:\\temp\\qov_s32.exe";
constexpr const char* kSetup16 = "C:\\temp\\qov_s16.exe";
// The same folder and names as the payload's layout gives them.
static_assert(std::string_view(kTempArchive).starts_with(kTempDir) &&
              std::string_view(kSetup32).ends_with(kSetupProgramName32) &&
              std::string_view(kSetup16).ends_with(kSetupProgramName16));
constexpr const char* kMessageCaption = "Setup";
constexpr int kWaitSliceMs = 20;

// The files DeleteTempFiles deletes, in order.
extern const std::array<std::string, 27> kTempFiles;

// What a launch asks beyond the command line, and what it reports back.
struct TLaunchRequest {
    TStartOptions Start;
    // Told WinExec's result before the wait begins.
    std::function<void(uint16_t result)> Started;
    // Out: the program's exit code, when the wait saw it end.
    std::optional<int32_t> ExitCode;
};

// Starts CommandLine (cut to 255 characters) and pumps messages until the program has ended or
// the application is told to terminate; messages are pumped at least once. Returns the start
// error code (below 32), else 32.
uint16_t RunAndWait(TApplication& app, TKernel& kernel, const std::string& CommandLine, uint16_t ShowState,
                    TLaunchRequest* request = nullptr);

// The start error given for a setup program that is not the file the run expanded.
constexpr uint16_t kExecNotTheExpandedFile = kExecAccessDenied;

// Why the open file is not the entry the run expanded (its size and checksum), or empty when
// it is; reads it from its start.
std::string DifferenceFromEntry(TStream& file, int32_t OriginalSize, int32_t Checksum);

// Makes C:\ current and deletes every file of kTempFiles, in order; failures are passed over.
void DeleteTempFiles(const std::function<bool(const std::string&)>& deleteFile);

// Pumps messages until the seconds-of-day clock shows a value more than Seconds above the one
// it showed at the start: between Seconds and Seconds + 1 seconds. A wait that passes midnight
// counts on from 86,400, so it ends as well. A stop signal (platform/stop_signals.h) ends it
// at once.
void Delay(TApplication& app, const std::function<int32_t()>& secondsOfDay, int16_t Seconds);

}  // namespace presetup
