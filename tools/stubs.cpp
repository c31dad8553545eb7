#include "tools/stubs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace presetup::cli {

namespace fs = std::filesystem;

namespace {

fs::path OwnFile() {
#ifdef _WIN32
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return fs::path(path.substr(0, n));
        path.resize(path.size() * 2);  // cut off: try again with room
    }
#else
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path;
#endif
}

} // namespace

const std::vector<TStubTarget>& StubTargets() {
    static const std::vector<TStubTarget> targets = {
        {"linux", "presetup", "setup"},
        {"windows", "presetup.exe", "setup.exe"},
    };
    return targets;
}

const TStubTarget& HostTarget() {
#ifdef _WIN32
    return StubTargets()[1];
#else
    return StubTargets()[0];
#endif
}

const TStubTarget* FindTarget(const std::string& name) {
    for (const TStubTarget& t : StubTargets()) {
        if (name == t.Name) return &t;
    }
    return nullptr;
}

std::vector<fs::path> StubFolders() {
    const fs::path self = OwnFile();
    if (self.empty()) return {};
    const fs::path dir = self.parent_path();
    return {
        (dir / ".." / "share" / "presetup").lexically_normal(),  // installed; staged in a build tree
        (dir / ".." / "app").lexically_normal(),                 // the build tree's own stub
        dir,                                                     // a folder holding all programs
    };
}

std::optional<fs::path> FindStub(const TStubTarget& target) {
    for (const fs::path& folder : StubFolders()) {
        std::error_code ec;
        const fs::path candidate = folder / target.StubFile;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

} // namespace presetup::cli
