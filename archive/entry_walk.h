// The walk over an archive's entries: the archive header, then entry header and name after
// entry header and name, each entry's data passed over whatever its reader did, until the
// header's total is met or the stream ends. The expansion and the tools' list and test all
// walk with it.
//
// Needs: a stream positioned at an archive header; seekable or not (a pipe is read forward,
// skipping by reading).
// Guarantees:
//   - The total is tested before the next header is read, so bytes behind a complete archive
//     are never read.
//   - Next() first puts the stream at the end of the current entry's data, however much of it
//     the entry's reader consumed; a reader that went beyond it is not undone on a pipe.
//   - A negative original size raises EInvalidHeader, as does a name length above 255.
//   - The running total is kept in 64 bits: the sizes of many entries cannot wrap it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/arkive.h"
#include "archive/errors.h"

namespace presetup {

class TStream;

class TEntryWalk {
public:
    // How the walk ended (valid once Next() returned false).
    enum class TEnd : uint8_t {
        TotalMet,      // the entries' sizes reached the header's total
        StreamEnd,     // the stream ended where an entry header would begin
        InsideHeader,  // the stream ended inside an entry header or its name
    };

    // Reads the archive header (TArkive::ReadArchiveHeader). Raises its errors.
    TEntryWalk(const TArkive& engine, TStream& stream);
    ~TEntryWalk();
    TEntryWalk(const TEntryWalk&) = delete;
    TEntryWalk& operator=(const TEntryWalk&) = delete;

    const TArchiveHeader& Header() const { return header_; }
    const std::string& Id() const { return id_; }

    // Moves to the next entry; false when there is none (see End()).
    bool Next();
    const TEntryHeader& Entry() const { return entry_; }
    const std::string& Name() const { return name_; }
    // The stream the current entry's data is read from, positioned at its first byte after
    // Next(): the archive stream itself, or its forward-only reader on a pipe.
    TStream& Data() { return *data_; }
    // Counts the current entry's original size towards the total. Entries that the caller
    // vetoes are not counted, so the walk then ends only with the stream.
    void Count() { total_ += entry_.OriginalSize; }

    TEnd End() const { return end_; }
    int64_t Total() const { return total_; }
    // The error that says how far the entries reached, for a walk that ended before the
    // header's total (End() is not TotalMet).
    EArchiveEndsEarly EndsEarly() const;

private:
    void SkipRest();

    const TArkive& engine_;
    std::unique_ptr<TStream> forward_;  // only for a stream that cannot seek
    TStream* data_;
    TArchiveHeader header_;
    std::string id_;
    TEntryHeader entry_;
    std::string name_;
    int64_t total_ = 0;
    int64_t data_end_ = -1;  // where the current entry's data ends; -1 before the first entry
    TEnd end_ = TEnd::StreamEnd;
};

}  // namespace presetup
