// Option parsing shared by the arkive commands: short options with a value ("-m LZH"),
// flags ("--unscramble"), and the operands that remain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tools/commands.h"

namespace presetup::cli {

struct TParsed {
    std::map<std::string, std::string> Values;  // option -> value
    std::set<std::string> Flags;
    TArgs Operands;

    std::optional<std::string> Value(const std::string& option) const;
};

// valued: options that take a value; flags: options that do not. Raises EUsageError for an
// unknown option or a missing value. "--" ends the options.
TParsed ParseOptions(const TArgs& args, const std::set<std::string>& valued, const std::set<std::string>& flags);

// A 32-bit number in decimal or 0x-hexadecimal; negative values and values up to 2^32-1
// (taken modulo 2^32) are accepted. Raises EUsageError naming what for anything else.
int32_t ParseLongint(const std::string& text, const std::string& what);
// The methods a command takes, as the codec table has them: an archive entry's (NON and every
// method with an encoder: pack, sfx) or a raw stream's (every method with both directions:
// encode, decode).
enum class TMethodUse { Entry, Stream };
bool TakesMethod(TMethodUse use, int method);
// Their ids in number order, joined by separator ("NON|RLE|LZH|LH5").
std::string MethodChoices(TMethodUse use, const std::string& separator = "|");
// The ids of the methods with an encoder that chooses by cost, joined by "|" ("LH5").
std::string BestChoices();
// A method id, case-insensitive, among those use takes. Raises EUsageError naming them otherwise.
int ParseMethod(const std::string& text, TMethodUse use);

// --best: the method's encoder that chooses by cost. Raises EUsageError when the method has
// none; CheckBest does the same for a setting.
bool ParseBest(const TParsed& parsed, int method);
void CheckBest(bool best, int method);

// Host path <-> DOS path for the engine; names are converted from and to UTF-8. HostToDos
// raises Exception for a path that no DOS path can name: one that Windows-1252 cannot hold,
// or (POSIX) one with a backslash inside a name.
std::string HostToDos(const std::string& hostPath);
std::string DosNameToUtf8(const std::string& name);

// A host path given in UTF-8 (as the command line arrives) for std::filesystem and file
// streams; on Windows a narrow path would be read in the ANSI code page. Back to UTF-8 with
// Utf8Of (platform/host_file.h).
std::filesystem::path HostPath(const std::string& utf8);

}  // namespace presetup::cli
