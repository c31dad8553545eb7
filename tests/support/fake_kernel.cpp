#include "tests/support/fake_kernel.h"

namespace presetup::test {

uint16_t TFakeKernel::WinExec(const std::string& CommandLine, uint16_t ShowState, const TStartOptions& Options) {
    Starts.push_back({CommandLine, ShowState, Options});
    if (OnStart) OnStart(Starts.back());
    if (NextResult < kFirstInstance) return NextResult;
    remaining_.push_back(RunningQueries);
    return static_cast<uint16_t>(kFirstInstance + remaining_.size() - 1);
}

uint16_t TFakeKernel::GetModuleUsage(uint16_t Instance) {
    ++UsageQueries;
    const size_t index = static_cast<size_t>(Instance - kFirstInstance);
    if (Instance < kFirstInstance || index >= remaining_.size()) return 0;
    if (remaining_[index] <= 0) return 0;
    --remaining_[index];
    return 1;
}

std::optional<int32_t> TFakeKernel::ExitCode(uint16_t Instance) {
    const size_t index = static_cast<size_t>(Instance - kFirstInstance);
    // With RunningQueries = 2, this stays empty until GetModuleUsage has been asked twice.
    if (Instance < kFirstInstance || index >= remaining_.size() || remaining_[index] > 0) return std::nullopt;
    return ProgramExitCode;
}

}  // namespace presetup::test
