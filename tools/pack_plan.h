// The planning of a pack job: the files that command-line operands stand for, and the plan
// that checks every one of them before anything is written (a regular file that can be
// opened, at most 2 GB, a name that extraction gives back, a total the archive header can
// hold) and orders the entries so that a reader gets every one back: empty files first, then
// the others in the order given.
//
// Errors: a source that cannot be packed raises Exception (platform or engine class) with one
// line naming its host path; bad settings raise EUsageError. Warnings (a skipped source, an
// archive of empty files only) go to stderr as "arkive COMMAND: text", one line each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/pack_options.h"

namespace presetup::cli {

struct TPackSource {
    std::string HostPath;  // the file to read
    std::string Name;      // its entry name in UTF-8, folders separated by '/' ('\' too on Windows)
};

// How the files below a folder operand are named.
enum class TFolderNames {
    AsGiven,           // "dir/sub/f.txt" for operand "dir": the path as the operand spells it
    RelativeToFolder,  // "sub/f.txt"; a file operand is named by its last component
};

// The files of command-line operands: a folder stands for the regular files below it, sorted
// by path; below a folder, anything else (a link to a folder, a pipe, a device) is skipped with
// a warning. A file operand is taken as it is and checked by PlanPack. Raises EFOpenError for
// a folder that cannot be read.
std::vector<TPackSource> CollectSources(const TArgs& operands, TFolderNames naming, const std::string& command);

struct TPackEntry {
    std::string HostPath;
    std::string DosPath;  // the same file for its DOS attributes; empty when no DOS path names it
    std::string Name;     // the entry name as stored (Windows-1252, '\' between folders)
    int32_t Size = 0;
};

struct TPackPlan {
    std::vector<TPackEntry> Entries;  // in archive order
    int32_t Total = 0;                // sum of the sizes, the archive header's total
};

// Checks settings and sources and orders the entries. A source that is the file at
// outputPath (the archive being made) is skipped with a warning. A name is stored in a safe
// form: "." components and a leading root are dropped (a warning says so once); a name with
// a ".." component, a control character, a colon, a component ending in a dot or a space, a
// character Windows-1252 cannot hold or more than 255 bytes is refused, and so is a name
// that another source has already, as Windows compares names (without case). Sources are
// read by their host paths, whatever folders they lie in. Raises EUsageError for bad
// settings, Exception for the first source that cannot be packed, for nothing left to pack,
// and EArchiveTooLarge.
TPackPlan PlanPack(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                   const std::string& outputPath);

}  // namespace presetup::cli
