// arkive pack [-m METHOD [--best]] [-k KEY] [-l LOCK] [-j N] ARCHIVE FILE...
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/pack_job.h"

namespace presetup::cli {

int CmdPack(const Args& args) {
    const Parsed p = ParseOptions(args, {"-m", "-k", "-l", "-j"}, {"--best"});
    if (p.operands.size() < 2) throw EUsageError("pack needs an archive and at least one file");
    TPackSettings settings;
    settings.method = ParseMethod(p.Value("-m").value_or("LZH"), {kMethodNON, kMethodRLE, kMethodLZH, kMethodLH5});
    settings.best = ParseBest(p, settings.method);
    if (auto key = p.Value("-k")) settings.key = ParseLongint(*key, "key");
    if (auto lock = p.Value("-l")) settings.lock = ParseLongint(*lock, "lock");
    if (auto jobs = p.Value("-j")) settings.jobs = ParseJobs(*jobs);
    const std::string& archive = p.operands[0];
    const Args operands(p.operands.begin() + 1, p.operands.end());
    PackToFile(CollectSources(operands, FolderNames::AsGiven, "pack"), settings, archive);
    return 0;
}

}  // namespace presetup::cli
