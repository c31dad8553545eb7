// The POSIX side of platform/host_system.h.
#include "platform/host_system.h"

namespace presetup {

// Converts times with localtime_r, which fills the caller's own struct, and passes arguments and
// paths through byte for byte, taken as UTF-8.
std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

THostPath HostPathOfUtf8(const std::string& utf8) { return THostPath{utf8}; }

std::string Utf8OfHostPath(const THostPath& path) { return path.Native; }

}  // namespace presetup
