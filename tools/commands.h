// The arkive commands. Each takes the words after its name and returns the exit code; usage
// errors leave as EUsageError, engine and platform errors as their exceptions, which the main
// program turns into one line on stderr.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace presetup::cli {

using TArgs = std::vector<std::string>;

class EUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

int CmdPack(const TArgs& args);
int CmdList(const TArgs& args);
int CmdExtract(const TArgs& args);
int CmdTest(const TArgs& args);
int CmdEncode(const TArgs& args);
int CmdDecode(const TArgs& args);
int CmdSfx(const TArgs& args);  // STUB TEXTS ARCHIVE OUT: a self-extracting bootstrapper

}  // namespace presetup::cli
