// Running the built arkive program as a user does, through a POSIX shell.
#pragma once

#include <functional>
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

// A row of a table of command-line errors: arkive's arguments, the exit code it must give, and
// a piece of the line it must write to standard error.
struct CliError {
    std::string args;
    int exitCode;
    std::string message;
    bool oneLine = true;  // false: other lines may stand there too (the usage, a warning)
};

// Runs arkive in dir with command + args of each row and checks its exit code, that standard
// error holds the message and (for oneLine rows) is one line, then after(row) where given, for
// what the row must have left alone.
void ExpectCliErrors(const std::string& dir, const std::string& command, const std::vector<CliError>& rows,
                     const std::function<void(const CliError&)>& after = {});

// NON and every method with both codec directions in this build.
std::vector<std::string> AvailableMethods();

}  // namespace presetup::test
