/*
 * Finds the prebuilt stub for a platform by trying that target's file name in each folder derived
 * from the program's own location.
 */
#include "tools/stubs.h"

#include "platform/file_stream.h"

namespace presetup::cli {

namespace fs = std::filesystem;

const std::vector<TStubTarget>& StubTargets() {
    // HostTarget picks by index, so linux must stay first and windows second. The static storage
    // keeps the references and pointers handed out valid.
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
    for (const fs::path& folder : StubFolders()) {
        std::error_code ec;
        const fs::path candidate = folder / target.StubFile;
        // With the error_code overload, an unreadable folder counts as a miss and the search goes
        // on.
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace presetup::cli
