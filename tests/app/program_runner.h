// Running the built bootstrapper as a separate program: build it with a payload, start it
// with its drives mapped and its standard input and output where a test wants them, and
// wait for it with a time limit.
#pragma once

#ifndef _WIN32  // POSIX processes

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/app/bootstrap_fixture.h"

namespace presetup::test {

// The stub as the build leaves it.
extern const std::string kBuiltStub;

// Why the built stub cannot carry a payload in this build ("" when it can): it is missing,
// or the sanitizers make it larger than a payload trailer can locate.
std::string StubUnusable();

// The stub with the shipped texts and these entries, written as drives.Root()/setup.
std::string BuildProgram(const MappedDrives& drives, const std::vector<FixtureEntry>& entries);

// A test of the built bootstrapper as a program: skipped where the stub cannot carry a payload;
// its programs are built and run on drives.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = StubUnusable(); !why.empty()) GTEST_SKIP() << why;
    }

    std::string Build(const std::vector<FixtureEntry>& entries) { return BuildProgram(drives, entries); }
    bool TempHas(const std::string& name) const { return std::filesystem::exists(drives.Temp(name)); }

    MappedDrives drives;
};

// Starts program with args, the environment changed as env says (an empty value removes a
// variable) and PRESETUP_DRIVES set to drives; in, out and err become its standard input,
// output and error. Returns the process id, -1 when it could not be started.
pid_t StartProgram(const std::string& program, const MappedDrives& drives, std::map<std::string, std::string> env,
                   int in, int out, const std::vector<std::string>& args = {}, int err = 2);

// Its exit code; -1 when it was killed after timeoutMs or ended by a signal.
int FinishProgram(pid_t pid, int timeoutMs = 30000);

}  // namespace presetup::test

#endif
