// The arkive commands. Each takes the words after its name and returns the exit code; usage
// errors leave as EUsageError, engine and platform errors as their exceptions, which the main
// program turns into one line on stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace presetup::cli {

using Args = std::vector<std::string>;

class EUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

int CmdPack(const Args& args);
int CmdList(const Args& args);
int CmdExtract(const Args& args);
int CmdTest(const Args& args);
int CmdEncode(const Args& args);
int CmdDecode(const Args& args);
int CmdSfx(const Args& args);  // STUB TEXTS ARCHIVE OUT: a self-extracting bootstrapper

}  // namespace presetup::cli
