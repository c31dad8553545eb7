// A kernel for tests: records every start, answers WinExec with a chosen code or a handle,
// and ends each started program after a chosen number of usage queries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace presetup::test {

class TFakeKernel : public TKernel {
public:
    struct Start {
        std::string CommandLine;
        uint16_t ShowState = 0;
        TStartOptions Options;
    };

    // What the next WinExec calls return: a code below 32, or 0xFFFF for "start it".
    uint16_t NextResult = 0xFFFF;
    // GetModuleUsage answers 1 this many times per instance, then 0.
    int RunningQueries = 0;
    bool Has32Bit = true;
    // What ExitCode reports for an instance that has ended.
    std::optional<int32_t> ProgramExitCode;
    // What LastStart reports.
    TStartReport Report;

    // Called with each start as it is made (while what it starts stands as it was given).
    std::function<void(const Start&)> OnStart;

    std::vector<Start> Starts;
    int UsageQueries = 0;

    uint16_t WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options) override;
    uint16_t GetModuleUsage(uint16_t Instance) override;
    std::optional<int32_t> ExitCode(uint16_t Instance) override;
    bool ExportsGetVersionEx() override { return Has32Bit; }
    TStartReport LastStart() const override { return Report; }

private:
    std::vector<int> remaining_;  // per instance handle - 32
};

}  // namespace presetup::test
