// arkive pack [-m METHOD [--best]] [-k KEY] [-l LOCK] [-j N] ARCHIVE FILE...
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/pack_job.h"

namespace presetup::cli {

int CmdPack(const TArgs& args) {
    const TParsed p = ParsePackCommandLine(args);
    if (p.Operands.size() < 2) throw EUsageError("pack needs an archive and at least one file");
    const TPackSettings settings = ParsePackOptions(p, {});
    const std::string& archive = p.Operands[0];
    const TArgs operands(p.Operands.begin() + 1, p.Operands.end());
    PackToFile(CollectSources(operands, TFolderNames::AsGiven, "pack"), settings, archive);
    return 0;
}

}  // namespace presetup::cli
