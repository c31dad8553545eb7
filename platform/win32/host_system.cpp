// The Windows side of platform/host_system.h.
#include "platform/host_system.h"

#include "platform/win32/wide.h"

namespace presetup {

std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

std::vector<std::string> Utf8Arguments(int, char**) { return win32::Utf8Arguments(); }

THostPath HostPathOfUtf8(const std::string& utf8) { return THostPath{win32::WidenUtf8(utf8)}; }

std::string Utf8OfHostPath(const THostPath& path) { return win32::NarrowUtf8(path.Native); }

}  // namespace presetup
