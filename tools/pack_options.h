// The settings of a pack job and the command-line options that give them, the same for every
// command that packs (arkive pack, arkive sfx): -m METHOD [--best], -k KEY, -l LOCK, -j N.
// They are parsed here once and checked by one rule each, which the planning and the pipeline
// apply again to settings made in code.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "archive/arkive_types.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace presetup::cli {

// The most workers a job runs.
constexpr int kMaxJobs = 1024;

// arkive sfx packs with this method when -m is not given: a setup is downloaded, so it takes
// the smaller streams over pack's default.
constexpr int kSfxMethod = kMethodLH5;

struct TPackSettings {
    int Method = kMethodLZH;  // one an entry can have (TMethodUse::Entry); also the archive's id
    bool Best = false;        // the method's encoder that chooses by cost, where it has one
    int32_t Key = 0;
    int32_t Lock = 0;               // above 0 needs a key; 2 scrambles, so it needs a codec
    std::optional<int> Jobs;        // workers, 1 to kMaxJobs; none: one per processor
    std::string Command = "pack";   // names the command in warnings
    bool Progress = true;           // a bar on stderr when it is a terminal
    int64_t EntryMemory = 1 << 20;  // compressed bytes an entry keeps in memory; more go to a file
};

// The command line of a command that packs: the packing options and the command's own
// (ownValued take a value), and the operands. Raises EUsageError as ParseOptions does.
TParsed ParsePackCommandLine(const TArgs& args, const std::set<std::string>& ownValued = {});

// The packing options of a parsed command line over the command's defaults (its method and
// name): -m a method name (any case), --best only with a method that has that encoder, -k and
// -l 32-bit numbers (as ParseLongint), -j a decimal number from 1 to kMaxJobs. Raises
// EUsageError naming the option's rule for a value that breaks it.
TPackSettings ParsePackOptions(const TParsed& parsed, TPackSettings defaults);

// Raises EUsageError for settings no job can run with: an unknown method, --best for a method
// without that encoder, a lock without a key, lock 2 without a codec, a number of jobs outside
// 1 to kMaxJobs.
void CheckPackSettings(const TPackSettings& settings);

}  // namespace presetup::cli
