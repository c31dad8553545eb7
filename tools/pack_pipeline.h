// The pipeline of a pack job: the entries of a plan compressed on a pool of workers and
// written in plan order; the bytes are those of a run with one worker. At most `Jobs` entries
// are compressed at a time, and at most 4 x `Jobs` wait ahead of the writer; an entry's
// compressed data beyond `EntryMemory` wait in a temporary file, not in memory. While it
// runs, a bar on stderr (when settings ask for one and stderr is a terminal) shows the bytes
// the workers have read.
#pragma once

#include "tools/pack_plan.h"
#include "tools/pack_options.h"

namespace presetup {
class TStream;
}

namespace presetup::cli {

// Writes the archive of a plan to out from its position; out need not be seekable. Raises
// Exception naming the host path for a file that cannot be read or that changed its size
// since it was planned, and the output's errors. On a failure, entries still in work are cut
// short and the workers are joined before it leaves.
void WritePackedArchive(const TPackPlan& plan, const TPackSettings& settings, TStream& out);

}  // namespace presetup::cli
