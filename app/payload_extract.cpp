#include "app/payload_extract.h"

#include "app/payload.h"
#include "app/run_log.h"
#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/dos_path.h"
#include "platform/file_stream.h"

namespace presetup {

TRunOutcome ExtractPayload(const THostPath& program, const std::string& folder,
                           const std::function<void(const std::string& line)>& print) {
    const TPayload payload = ReadPayload(program);
    if (!payload.Present) {
        print("no payload in " + LogText(program));
        return TRunOutcome::Damaged;
    }
    TArkive c;
    c.SetTargetPath(dos::FromHostPath(folder));
    // The engine speaks DOS paths: the folder needs one that leads back to it (on POSIX a
    // backslash would read as a separator), with room for a name below it.
#ifdef _WIN32
    const bool spoken = dos::Utf8ToCp1252(folder).has_value();
#else
    const bool spoken = dos::Utf8ToCp1252(folder) && folder.find('\\') == std::string::npos;
#endif
    if (!spoken || folder.empty() || c.TargetPath().size() >= kMaxRunPath) {
        print("cannot extract into " + folder + ": no DOS path of at most 254 characters names it");
        return TRunOutcome::ExpansionFailed;
    }
    TRunOutcome outcome = TRunOutcome::Success;
    c.OnRefuseEntry = [&](const std::string& name, const std::string& reason) {
        print("skipped " + dos::Cp1252ToUtf8(name) + ": " + reason);
        outcome = TRunOutcome::ExpansionFailed;
    };
    PrepareFolderExtraction(c);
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
