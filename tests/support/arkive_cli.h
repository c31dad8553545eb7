// Running the built arkive program as a user does, through a POSIX shell.
#pragma once

#include <string>
#include <vector>

namespace presetup::test {

struct CliRun {
    int exitCode;
    std::string out, err;
};

// The arkive of this build.
extern const std::string kArkive;

// Runs program (arkive unless given) in dir with a shell-quoted argument string; stdin is
// /dev/null unless the arguments redirect it. POSIX hosts only.
CliRun RunProgram(const std::string& dir, const std::string& program, const std::string& args);
inline CliRun Arkive(const std::string& dir, const std::string& args) { return RunProgram(dir, kArkive, args); }

// NON and every method with both codec directions in this build.
std::vector<std::string> AvailableMethods();

}  // namespace presetup::test
