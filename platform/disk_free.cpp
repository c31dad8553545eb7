// DiskFree with its test seam; the host backends provide HostDiskFree.
#include <utility>

#include "platform/file_services.h"
#include "platform/held_folder.h"

namespace presetup {

namespace {
// Returned by reference so that SetDiskFreeProbe can replace it; while it is empty, the DiskFree
// overloads ask the host.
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

// No drive number is at hand here, so a probe is called with 0 and must accept it.
int64_t DiskFree(const THeldFolder& folder) {
    if (Probe()) return Probe()(0);
    return folder.FreeSpace();
}

// Passing an empty function brings the host's figures back.
void SetDiskFreeProbe(std::function<int64_t(int drive)> probe) { Probe() = std::move(probe); }

}  // namespace presetup
