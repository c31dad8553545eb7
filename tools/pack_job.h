// Packing files into an archive: the one way the arkive commands build archives.
//
// A job runs in two steps: PlanPack (tools/pack_plan.h) checks every source before anything
// is written and orders the entries; WritePackedArchive (tools/pack_pipeline.h) compresses
// them on a pool of workers and writes them in plan order. PackToFile does both and writes the
// archive through a temporary file beside the target, which it replaces only when complete.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/pack_pipeline.h"
#include "tools/pack_plan.h"
#include "tools/pack_options.h"

namespace presetup::cli {

// PlanPack, then WritePackedArchive into outputPath through a temporary file renamed over it
// on success; on any failure the file at outputPath is as it was. /dev/null, /dev/stdout and
// other devices or pipes are written directly. Returns the number of entries written.
size_t PackToFile(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                  const std::string& outputPath);

}  // namespace presetup::cli
