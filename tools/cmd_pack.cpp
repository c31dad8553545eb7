// arkive pack [-m METHOD [--best]] [-k KEY] [-l LOCK] [-j N] ARCHIVE FILE...
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/pack_job.h"

namespace presetup::cli {

int CmdPack(const Args& args) {
    const Parsed p = ParsePackCommandLine(args);
    if (p.operands.size() < 2) throw EUsageError("pack needs an archive and at least one file");
    const TPackSettings settings = ParsePackOptions(p, {});
    const std::string& archive = p.operands[0];
    const Args operands(p.operands.begin() + 1, p.operands.end());
    PackToFile(CollectSources(operands, FolderNames::AsGiven, "pack"), settings, archive);
    return 0;
}

}  // namespace presetup::cli
