#include "tests/support/fake_kernel.h"

namespace presetup::test {

uint16_t TFakeKernel::WinExec(const std::string& CommandLine, uint16_t ShowState) {
    Starts.push_back({CommandLine, ShowState});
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

} // namespace presetup::test
