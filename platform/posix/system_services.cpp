// The kernel's clock and the running program's own file.
#include <sys/auxv.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace presetup {

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cut to 32 bits starts again at 0 after 4294967296 ms, about 49.7 days; unsigned
    // subtraction of two readings still gives the right interval across one wrap.
    return static_cast<uint32_t>(ms);  // wraps like the Windows counter
}

namespace {

// The path the program was started by (execve's first argument), made absolute against the
// folder it started in: for roots without /proc (a chroot, a minimal container).
std::string StartedPath() {
    static const std::string started = [] {
        const char* execFn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (!execFn || !*execFn) return std::string();
        if (*execFn == '/') return std::string(execFn);
        std::string dir(4096, '\0');
        if (!getcwd(dir.data(), dir.size())) return std::string();
        return std::string(dir.c_str()) + "/" + execFn;
    }();
    return started;
}

}  // namespace

THostPath ModuleHostPath() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {StartedPath()};
    path.resize(static_cast<size_t>(n));
    return {path};
}

std::string ModuleFileName() {
    const THostPath path = ModuleHostPath();
    return path.Native.empty() ? std::string() : dos::FromHostPath(path.Native);
}

void RestrictDllSearchToSystem32() {}

}  // namespace presetup
