// DiskFree with its test seam; the host backends provide HostDiskFree.
#include <utility>

#include "platform/file_services.h"

namespace presetup {

namespace {
std::function<int64_t(int)>& Probe() {
    static std::function<int64_t(int)> probe;
    return probe;
}
}  // namespace

int64_t DiskFree(int drive) {
    if (Probe()) return Probe()(drive);
    return HostDiskFree(drive);
}

int64_t DiskFree(int drive, const std::string& path) {
    if (Probe()) return Probe()(drive);
    return HostDiskFree(drive, path);
}

void SetDiskFreeProbe(std::function<int64_t(int drive)> probe) { Probe() = std::move(probe); }

}  // namespace presetup
