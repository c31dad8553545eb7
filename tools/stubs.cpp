#include "tools/stubs.h"

#include "platform/file_stream.h"

namespace presetup::cli {

namespace fs = std::filesystem;

namespace {

// The index of the build tree's app/ in StubFolders().
constexpr size_t kBuildTreeFolder = 1;

const TStubTarget& Named(const char* name) {
    const TStubTarget* target = FindTarget(name);
    // The build makes the table and names its own target from it: a name in it.
    return target ? *target : StubTargets().front();
}

}  // namespace

const std::vector<TStubTarget>& StubTargets() {
    static const std::vector<TStubTarget> targets = {
#include "stub_targets.inc"
    };
    return targets;
}

const TStubTarget& HostTarget() { return Named(BuiltTarget().Default); }

const TStubTarget& BuiltTarget() { return Named(PRESETUP_BUILT_TARGET); }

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
    // Order is precedence: for /opt/bin/arkive this gives /opt/share/presetup, /opt/app, then
    // /opt/bin.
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
        const fs::path candidate =
            folders[i] / (buildTree ? (target.Windows ? "presetup.exe" : "presetup") : target.StubFile);
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace presetup::cli
