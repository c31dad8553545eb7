// The settings of a pack job, shared by the planning and the pipeline, and the one check of
// them that both make before they start.
#pragma once

#include <cstdint>
#include <string>

#include "archive/arkive_types.h"

namespace presetup::cli {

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

// Raises EUsageError for settings no job can run with: an unknown method, --best for a method
// without that encoder, a lock without a key, lock 2 without a codec, a negative number of jobs.
void CheckPackSettings(const TPackSettings& settings);

}  // namespace presetup::cli
