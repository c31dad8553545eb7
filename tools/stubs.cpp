#include "tools/stubs.h"

#include "platform/file_stream.h"
#include "platform/host_system.h"

namespace presetup::cli {

namespace fs = std::filesystem;

namespace {

enum : size_t { kLinux, kLinuxArm64, kWindows, kWindowsX64 };

constexpr const char* kBuiltStubFile = kWindowsHost ? "presetup.exe" : "presetup";

// The index of the build tree's app/ in StubFolders().
constexpr size_t kBuildTreeFolder = 1;

}  // namespace

const std::vector<TStubTarget>& StubTargets() {
    static const std::vector<TStubTarget> targets = {
        {"linux", "presetup", false},
        {"linux-arm64", "presetup-arm64", false},
        {"windows", "presetup.exe", true},
        {"windows-x64", "presetup-x64.exe", true},
    };
    return targets;
}

const TStubTarget& HostTarget() {
    return StubTargets()[kWindowsHost ? kWindows : kArm64Host ? kLinuxArm64 : kLinux];
}

const TStubTarget& BuiltTarget() {
    if (kWindowsHost) return StubTargets()[sizeof(void*) == 8 ? kWindowsX64 : kWindows];
    return StubTargets()[kArm64Host ? kLinuxArm64 : kLinux];
}

const TStubTarget* FindTarget(const std::string& name) {
    for (const TStubTarget& t : StubTargets()) {
        if (name == t.Name) return &t;
    }
    return nullptr;
}

std::string TargetNames() {
    const std::vector<TStubTarget>& targets = StubTargets();
    std::string names;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) names += i + 1 == targets.size() ? " or " : ", ";
        names += targets[i].Name;
    }
    return names;
}

std::vector<fs::path> StubFolders() {
    const fs::path self(ModuleHostPath().Native);
    if (self.empty()) return {};
    const fs::path dir = self.parent_path();
    return {
        (dir / ".." / "share" / "presetup").lexically_normal(),  // installed; staged in a build tree
        (dir / ".." / "app").lexically_normal(),                 // the build tree's own stub
        dir,                                                     // a folder holding all programs
    };
}

std::optional<fs::path> FindStub(const TStubTarget& target) {
    const std::vector<fs::path> folders = StubFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        // The build tree's app/ holds the stub of the build's own target, under the build's name.
        const bool buildTree = i == kBuildTreeFolder;
        if (buildTree && &target != &BuiltTarget()) continue;
        std::error_code ec;
        const fs::path candidate = folders[i] / (buildTree ? kBuiltStubFile : target.StubFile);
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace presetup::cli
