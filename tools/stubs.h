// The bootstrapper stubs arkive builds with, found relative to arkive's own file: in an
// installed tree (bin/arkive, share/presetup/), in a build tree (tools/arkive, app/, and
// share/presetup/ for a stub staged from another build), and beside it (a Windows folder).
// Each target's stub has a file name of its own in those folders; a build tree's own stub is
// app/presetup (app/presetup.exe), whichever processor the build is for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace presetup::cli {

struct TStubTarget {
    const char* Name;      // "linux", "linux-arm64", "windows" (x86), "windows-x64"
    const char* StubFile;  // the stub's file name in the folders searched
    bool Windows;          // a Windows program: setup.exe by default, and the Windows texts
    // The target an arkive built for this one makes setups for when none is given.
    const char* Default;
};

// The targets of cmake/stub_targets.txt, in its order.
const std::vector<TStubTarget>& StubTargets();
// The target arkive makes setups for when none is given: its own system's, in the form that
// runs on most machines of it (the x86 stub for every Windows).
const TStubTarget& HostTarget();
// The target of the stub this build makes (app/presetup in a build tree).
const TStubTarget& BuiltTarget();
// nullptr for a name that is no target.
const TStubTarget* FindTarget(const std::string& name);
// The targets' names for a message: "linux, linux-arm64, windows or windows-x64".
std::string TargetNames();

// The folders searched for stubs, in order (empty when arkive's own file is unknown).
std::vector<std::filesystem::path> StubFolders();
// The first existing stub of the target in StubFolders().
std::optional<std::filesystem::path> FindStub(const TStubTarget& target);

}  // namespace presetup::cli
