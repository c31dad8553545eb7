/*
 * Walks the payload's archive inside the program file and reports it through the caller's print
 * function, one line at a time. Each pass reads an entry header, optionally lists it, optionally
 * expands it into a null stream, then moves to the end of the entry's data. A broken entry is
 * counted and the walk goes on; an exception outside the expansion ends the inspection as damaged.
 */
#include "app/inspect.h"

#include <cstdio>
#include <memory>

#include "app/payload.h"
#include "app/run_log.h"
#include "archive/arkive.h"
#include "platform/dos_path.h"
#include "platform/file_services.h"
#include "platform/file_stream.h"

namespace presetup {

namespace {

std::string DateText(uint32_t dosDateTime) {
    TDosTimeFields f;
    // Padded to 19 characters, the width of a full date and time, so the names after it stay
    // aligned.
    if (!UnpackDosDateTime(dosDateTime, f)) return "(no date)          ";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second);
    return text;
}

std::string MethodText(uint8_t method) {
    // An unknown method number is shown as it is, 200 as "#200", and never indexes past the table.
    return method < kMethodCount ? MethodIds[method] : "#" + std::to_string(method);
}

// The size field right-aligned in ten columns, as listings line them up.
std::string SizeText(int32_t size) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d", size);
    return text;
}

} // namespace

TRunOutcome InspectPayload(const THostPath& program, const TSettings& settings,
                           const std::function<void(const std::string& line)>& print) {
    const TPayload payload = ReadPayload(program);
    // A program file without payload counts as damaged here, even the bare stub that a normal run
    // ends as a success.
    if (!payload.Present) {
        print("no payload in " + LogText(program));
        return TRunOutcome::Damaged;
    }
    if (settings.List)
        for (int n = 1; n <= kPayloadTextCount; ++n)
            print("text " + std::to_string(n) + ": " + dos::Cp1252ToUtf8(payload.Text(n)));

    TArkive c;  // as the window sets it up: key 0, no handlers
    int entries = 0;
    int failed = 0;
    try {
        TFileStream archive(program, fmOpenRead | fmShareDenyNone);
        archive.SetPosition(payload.ArchiveStart);
        TArchiveHeader header;
        std::string id;
        c.ReadArchiveHeader(archive, header, id);
        int64_t total = 0;
        TEntryHeader e;
        std::string name;
        // Ends once the original sizes add up to the header's total: with a total of 300, entries
        // of 100 and 200 end it after the second.
        while (total < header.TotalSize && c.ReadEntryHeader(archive, e, name)) {
            ++entries;
            total += e.OriginalSize;
            const std::string shown = dos::Cp1252ToUtf8(name);
            // Taken before expansion moves the stream; a negative size counts as 0, so the walk
            // cannot step backwards.
            const int64_t dataEnd = archive.Position() + std::max(e.CompressedSize, 0);
            if (settings.List)
                print(MethodText(e.Method) + " " + SizeText(e.OriginalSize) + " " + DateText(e.DateTime) + " " + shown);
            if (settings.Check) {
                TNullStream sink;
                try {
                    c.ExpandEntry(sink, archive, e.CompressedSize, e.OriginalSize, e.Checksum, e.Method, id, e.Lock);
                    print("ok     " + shown);
                } catch (const std::exception& ex) {
                    ++failed;
                    print("failed " + shown + ": " + DescribeException(ex));
                }
            }
            // Needed whether the expansion read all of the data, stopped part way or was not asked
            // for.
            archive.SetPosition(dataEnd);
        }
    } catch (const std::exception& ex) {
        print("archive unreadable: " + DescribeException(ex));
        return TRunOutcome::Damaged;
    }
    if (settings.Check)
        print(failed ? std::to_string(failed) + " of " + std::to_string(entries) + " entries failed"
                     : std::to_string(entries) + " entries OK");
    else
        print(std::to_string(entries) + " entries");
    return failed ? TRunOutcome::Damaged : TRunOutcome::Success;
}

} // namespace presetup
