#include "tools/pack_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

#include "archive/writer.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/host_file.h"
#include "platform/host_system.h"
#include "tools/display.h"
#include "tools/options.h"
#include "tools/pack_names.h"

namespace presetup::cli {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLongintMax = std::numeric_limits<int32_t>::max();

// The DOS path of a host file, for its DOS attributes; empty when none names that very file
// (a folder Windows-1252 cannot spell, a name ending in a dot, a spelling that the lookup
// without case takes for another file).
std::string DosPathOf(const std::string& host) {
    std::string dosPath;
    try {
        dosPath = HostToDos(host);
    } catch (const Exception&) {
        return {};
    }
    if (!kWindowsHost) {
        std::error_code ec;
        const std::optional<std::string> back = dos::ToHostPath(dosPath);
        if (!back || !fs::equivalent(HostPath(*back), HostPath(host), ec)) return {};
    }
    return dosPath;
}

}  // namespace

std::vector<TPackSource> CollectSources(const TArgs& operands, TFolderNames naming, const std::string& command) {
    std::vector<TPackSource> sources;
    for (const std::string& given : operands) {
        std::error_code ec;
        const fs::path folder = HostPath(given);
        if (!fs::is_directory(folder, ec)) {
            const std::string name = naming == TFolderNames::AsGiven ? given : Utf8Of(folder.filename());
            sources.push_back({given, name});
            continue;
        }
        std::vector<TPackSource> below;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
            const std::string path = Utf8Of(it->path());
            if (!it->is_regular_file(ec)) {
                PackWarning(command, "skipping " + ShownText(path) + ": not a regular file");
                continue;
            }
            const std::string name = naming == TFolderNames::AsGiven
                                         ? path
                                         : Utf8Of(it->path().lexically_relative(folder).generic_u8string());
            below.push_back({path, name});
        }
        if (ec) throw MakeFOpenError(given, "cannot read the folder: " + ec.message());
        std::sort(below.begin(), below.end(),
                  [](const TPackSource& a, const TPackSource& b) { return a.HostPath < b.HostPath; });
        sources.insert(sources.end(), below.begin(), below.end());
    }
    return sources;
}

TPackPlan PlanPack(const std::vector<TPackSource>& sources, const TPackSettings& settings,
                   const std::string& outputPath) {
    CheckPackSettings(settings);
    TPackPlan plan;
    bool rootDropped = false;
    int64_t total = 0;
    std::map<std::string, std::string> names;  // folded entry name -> the host path it came from
    for (const TPackSource& source : sources) {
        const std::string& host = source.HostPath;
        const fs::path hostPath = HostPath(host);
        std::error_code ec;
        const fs::file_status status = fs::status(hostPath, ec);
        if (!fs::exists(status)) throw MakeFOpenError(host, "No such file or directory");
        if (!fs::is_regular_file(status)) throw MakeFOpenError(host, "not a regular file");
        if (!outputPath.empty() && fs::equivalent(hostPath, HostPath(outputPath), ec)) {
            PackWarning(settings.Command, ShownText(host) + ": Can't add archive to itself");
            continue;
        }
        if (!std::ifstream(hostPath, std::ios::binary)) throw MakeFOpenError(host, std::strerror(errno));
        const uintmax_t size = fs::file_size(hostPath, ec);
        if (ec) throw MakeFOpenError(host, ec.message());
        if (size > static_cast<uintmax_t>(kLongintMax))
            throw MakeFOpenError(host, "larger than 2 GB, the most an entry holds");
        std::string dosPath = DosPathOf(host);
        std::string refusal;
        std::string name = StoredName(source.Name, rootDropped, refusal);
        if (!refusal.empty()) throw PackError(ShownText(host), refusal);
        // Two files under one name: an extraction would keep only the last.
        const auto [taken, fresh] = names.emplace(FoldedName(name), host);
        if (!fresh)
            throw PackError(ShownText(host), "its name " + ShownText(DosNameToUtf8(name)) + " is that of " +
                                                 ShownText(taken->second) + " too, as Windows compares names");
        total = AddToArchiveTotal(total, static_cast<int64_t>(size));
        plan.Entries.push_back({host, std::move(dosPath), std::move(name), static_cast<int32_t>(size)});
    }
    if (rootDropped) PackWarning(settings.Command, "removing the leading '/' from entry names");
    if (plan.Entries.empty()) throw Exception("nothing to pack");
    // The reader stops once the sizes reach the header's total: empty entries go first.
    std::stable_partition(plan.Entries.begin(), plan.Entries.end(), [](const TPackEntry& e) { return e.Size == 0; });
    plan.Total = static_cast<int32_t>(total);
    if (total == 0)
        PackWarning(settings.Command, "every file is empty: the archive holds nothing that a reader lists or extracts");
    return plan;
}

}  // namespace presetup::cli
