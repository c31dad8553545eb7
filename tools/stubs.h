// The bootstrapper stubs arkive builds with, found relative to arkive's own file: in an
// installed tree (bin/arkive, share/presetup/), in a build tree (tools/arkive, app/, and
// share/presetup/ for a stub staged from another build), and beside it (a Windows folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace presetup::cli {

struct TStubTarget {
    const char* Name;           // "linux", "windows"
    const char* StubFile;       // the stub's file name in the folders searched
    const char* DefaultOutput;  // a bootstrapper's default file name
};

const std::vector<TStubTarget>& StubTargets();
// The target of the host arkive runs on.
const TStubTarget& HostTarget();
// nullptr for a name that is no target.
const TStubTarget* FindTarget(const std::string& name);

// The folders searched for stubs, in order (empty when arkive's own file is unknown).
std::vector<std::filesystem::path> StubFolders();
// The first existing stub of the target in StubFolders().
std::optional<std::filesystem::path> FindStub(const TStubTarget& target);

}  // namespace presetup::cli
