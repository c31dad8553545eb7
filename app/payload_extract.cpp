#include "app/payload_extract.h"

#include <optional>

#include "app/payload.h"
#include "app/run_log.h"
#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_stream.h"
#include "platform/held_folder.h"
#include "platform/host_system.h"

namespace presetup {

TRunOutcome ExtractPayload(const THostPath& program, const std::string& folder,
                           const std::function<void(const std::string& line)>& print) {
    const TPayload payload = ReadPayload(program);
    if (!payload.Present) {
        print("no payload in " + LogText(program));
        return TRunOutcome::Damaged;
    }
    // Any host path will do (only the entries' names are spoken in Windows-1252), with room
    // for a name below it in its DOS spelling.
    std::string spoken = dos::FromHostPath(folder);
    if (!spoken.ends_with('\\')) spoken += '\\';
    if (folder.empty() || spoken.size() >= kMaxRunPath) {
        print("cannot extract into " + folder + ": its DOS path is longer than " + std::to_string(kMaxRunPath - 1) +
              " characters");
        return TRunOutcome::ExpansionFailed;
    }
    const THostPath host = HostPathOfUtf8(folder);
    std::optional<THeldFolder> target;
    try {
        target.emplace(THeldFolder::Made(host));
    } catch (const std::exception& e) {
        print("cannot extract into " + folder + ": " + DescribeException(e));
        return TRunOutcome::ExpansionFailed;
    }
    TArkive c;
    TRunOutcome outcome = TRunOutcome::Success;
    c.OnRefuseEntry = [&](const std::string& name, const std::string& reason) {
        print("skipped " + dos::Cp1252ToUtf8(name) + ": " + reason);
        outcome = TRunOutcome::ExpansionFailed;
    };
    PrepareFolderExtraction(c, *target);
    try {
        TFileStream file(program, kProgramFileMode);
        file.SetPosition(payload.ArchiveStart);
        c.ExpandFromStream(file);
    } catch (const std::exception& e) {
        print("failed " + dos::Cp1252ToUtf8(c.CurrentEntry) + ": " + DescribeException(e));
        return IsDataError(e) ? TRunOutcome::Damaged : TRunOutcome::ExpansionFailed;
    }
    print("extracted into " + folder);
    return outcome;
}

}  // namespace presetup
