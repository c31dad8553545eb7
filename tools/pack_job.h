// Packing files into an archive: the one way the arkive commands build archives.
//
// A job runs in two steps. PlanPack checks every source before anything is written (a
// regular file that can be opened, at most 2 GB, a name that extraction gives back, a total
// the archive header can hold) and orders the entries so that a reader gets every one back:
// empty files first, then the others in the order given. WritePackedArchive compresses the
// entries on a pool of workers and writes them in plan order; the bytes are those of a run
// with one worker. At most `jobs` entries are compressed at a time, and at most 4 x `jobs`
// wait ahead of the writer; an entry's compressed data beyond `entryMemory` wait in a
// temporary file, not in memory. PackToFile does both and writes the
// archive through a temporary file beside the target, which it replaces only when complete.
//
// Errors: a source that cannot be packed raises Exception (platform or engine class) with one
// line naming its host path; bad settings raise EUsageError. Warnings (a skipped source, an
// archive of empty files only) go to stderr as "arkive COMMAND: text", one line each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/arkive_types.h"
#include "tools/commands.h"

namespace presetup {
class TStream;
}

namespace presetup::cli {

struct TPackSource {
    std::string hostPath;  // the file to read
    std::string name;      // its entry name in UTF-8, folders separated by '/' ('\' too on Windows)
};

struct TPackSettings {
    int method = kMethodLZH;  // NON, RLE, LZH or LH5; also the archive's id
    bool best = false;        // LH5 only: the encoder that chooses by cost
    int32_t key = 0;
    int32_t lock = 0;               // above 0 needs a key; 2 scrambles, so it needs a codec
    int jobs = 0;                   // workers; 0: one per processor
    std::string command = "pack";   // names the command in warnings
    bool progress = true;           // a bar on stderr when it is a terminal
    int64_t entryMemory = 1 << 20;  // compressed bytes an entry keeps in memory; more go to a file
};

// How the files below a folder operand are named.
enum class FolderNames {
    AsGiven,           // "dir/sub/f.txt" for operand "dir": the path as the operand spells it
    RelativeToFolder,  // "sub/f.txt"; a file operand is named by its last component
};

// The files of command-line operands: a folder stands for the regular files below it, sorted
// by path; below a folder, anything else (a link to a folder, a pipe, a device) is skipped with
// a warning. A file operand is taken as it is and checked by PlanPack. Raises EFOpenError for
// a folder that cannot be read.
std::vector<TPackSource> CollectSources(const Args& operands, FolderNames naming, const std::string& command);

struct TPackEntry {
    std::string hostPath;
    std::string dosPath;  // the same file for its DOS attributes; empty when no DOS path names it
    std::string name;     // the entry name as stored (Windows-1252, '\' between folders)
    int32_t size = 0;
};

struct TPackPlan {
    std::vector<TPackEntry> entries;  // in archive order
    int32_t total = 0;                // sum of the sizes, the archive header's total
};

// Checks settings and sources and orders the entries. A source that is the file at
// outputPath (the archive being made) is skipped with a warning. A name is stored in a safe
// form: "." components and a leading root are dropped (a warning says so once); a name with
// a ".." component, a control character, a colon, a component ending in a dot or a space, a
// character Windows-1252 cannot hold or more than 255 bytes is refused, and so is a name
// that another source has already, as Windows compares names (without case). Sources are
// read by their host paths, whatever folders they lie in. Raises EUsageError for bad settings, Exception for the first
// source that cannot be packed, for nothing left to pack, and EArchiveTooLarge.
TPackPlan PlanPack(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                   const std::string& outputPath);

// Writes the archive of a plan to out from its position; out need not be seekable. Raises
// Exception naming the host path for a file that cannot be read or that changed its size
// since it was planned, and the output's errors.
void WritePackedArchive(const TPackPlan& plan, const TPackSettings& settings, TStream& out);

// PlanPack, then WritePackedArchive into outputPath through a temporary file renamed over it
// on success; on any failure the file at outputPath is as it was. /dev/null, /dev/stdout and
// other devices or pipes are written directly. Returns the number of entries written.
size_t PackToFile(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                  const std::string& outputPath);

}  // namespace presetup::cli
