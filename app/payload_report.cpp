#include "app/payload_report.h"

#include <cstdio>
#include <memory>

#include "app/payload.h"
#include "app/run_log.h"
#include "archive/arkive.h"
#include "archive/entry_walk.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace presetup {

namespace {

std::string DateText(uint32_t dosDateTime) {
    TDosTimeFields f;
    // The fallback is padded to 19 characters, the width of a formatted date and time, so the
    // names behind it stay in one column.
    if (!UnpackDosDateTime(dosDateTime, f)) return "(no date)          ";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second);
    return text;
}

// The size field right-aligned in ten columns, as listings line them up.
std::string SizeText(int32_t size) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d", size);
    return text;
}

}  // namespace

TRunOutcome ReportPayload(const THostPath& program, const TSettings& settings,
                          const std::function<void(const std::string& line)>& print) {
    const TPayload payload = ReadPayload(program);
    if (!payload.Present) {
        print("no payload in " + LogText(program));
        return TRunOutcome::Damaged;
    }
    if (settings.List) {
        int n = 0;
        for (const std::string& text : payload.PayloadTexts)
            print("text " + std::to_string(++n) + ": " + dos::Cp1252ToUtf8(text));
    }

    TArkive c;  // as the window sets it up: key 0, no handlers
    c.VerifyStored = true;  // a check reads every entry's bytes against its checksum, stored ones too
    int entries = 0;
    int failed = 0;
    bool complete = false;
    try {
        TFileStream archive(program, kProgramFileMode);
        archive.SetPosition(payload.ArchiveStart);
        TEntryWalk walk(c, archive);
        while (walk.Next()) {
            const TEntryHeader& e = walk.Entry();
            const std::string shown = dos::Cp1252ToUtf8(walk.Name());
            ++entries;
            walk.Count();
            if (settings.List)
                print(MethodText(e.Method) + " " + SizeText(e.OriginalSize) + " " + DateText(e.DateTime) + " " + shown);
            if (!settings.Check) continue;
            TNullStream sink;
            try {
                c.ExpandEntry(sink, walk.Data(), e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, walk.Id(),
                              e.Lock);
                print("ok     " + shown);
            } catch (const std::exception& ex) {
                ++failed;
                print("failed " + shown + ": " + DescribeException(ex));
            }
        }
        complete = walk.End() == TEntryWalk::TEnd::TotalMet;
        if (!complete)
            print("the archive ends early: its entries hold " + std::to_string(walk.Total()) + " of the " +
                  std::to_string(walk.Header().TotalSize) + " bytes its header counts");
    } catch (const std::exception& ex) {
        print("archive unreadable: " + DescribeException(ex));
        return TRunOutcome::Damaged;
    }
    if (settings.Check)
        print(failed ? std::to_string(failed) + " of " + std::to_string(entries) + " entries failed"
                     : std::to_string(entries) + " entries OK");
    else
        print(std::to_string(entries) + " entries");
    return failed || !complete ? TRunOutcome::Damaged : TRunOutcome::Success;
}

}  // namespace presetup
