/*
 * Plans first, so a refused source throws before the output object exists; an exception while
 * writing skips Commit, which puts the archive in place.
 */
#include "tools/pack_job.h"

#include "tools/temp_files.h"

namespace presetup::cli {

size_t PackToFile(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                  const std::string& outputPath) {
    const TPackPlan plan = PlanPack(sources, settings, outputPath);
    TReplacingOutput output(outputPath);
    WritePackedArchive(plan, settings, output.Stream());
    output.Commit();
    return plan.Entries.size();
}

}  // namespace presetup::cli
