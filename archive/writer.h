// The archive writer: builds archives of the multi-file format from files.
//
// Two levels. CompressEntryData and the header writers are the pieces: one entry's data into
// any seekable stream, its header and name, the archive header; a program that compresses
// entries in parallel and writes them in order builds on these. TArchiveWriter strings them
// together on one seekable output.
//
// Guarantees: every entry is compressed with its method through RunCodec, or stored (method 0)
// when the codec cannot make it smaller; an entry with lock 2 keeps its method even then, so
// that its data stay scrambled with Key; entries with other locks are written plain.
#pragma once

#include <cstdint>
#include <string>

#include "archive/arkive.h"

namespace presetup {

class TStream;

struct TEntrySource {
    std::string Name;       // the entry name as stored (DOS form, at most 255 bytes)
    uint32_t DateTime = 0;  // DOS date/time
    uint16_t Attributes = faArchiveBit;
    int32_t Lock = 0;  // 0 or negative: plain; 1: key required; 2: key required, scrambled

    static constexpr uint16_t faArchiveBit = 0x20;
};

// The entry of the file at a DOS path: its date/time and attributes, Name and Lock.
TEntrySource MakeEntrySource(const std::string& dosPath, const std::string& Name, int32_t Lock);

// What became of one entry's data.
struct TCompressedEntry {
    int Method = kMethodNON;  // the method used
    int32_t CompressedSize = 0;
    int32_t Checksum = 0;  // byte sum of the original data, as the entry header stores it
};

// Compresses Size bytes of Data from its position with Method into Out at its position, for
// an entry with Lock (engine.Key scrambles lock 2; nothing else is scrambled). Data and Out are
// left behind what was read and written; the caller compares Data's position with Size to
// find a source that ended early. A stored entry (method 0) is never scrambled.
// REQUIRES: Data and Out seekable (storing after a failed attempt starts again from both).
// Raises EInvalidKey for a lock above 0 without a Key; EUnableToCompress when a lock-2 entry's
// compressed data would pass 2,147,483,647 bytes; the streams' errors.
TCompressedEntry CompressEntryData(const TArkive& engine, TStream& Data, int32_t Size, int Method, int32_t Lock,
                                   TStream& Out);

// The archive header for Id with the total of the original sizes.
void WriteArchiveHeader(const TArkive& engine, TStream& Out, const std::string& Id, int32_t Total);
// An entry's 25-byte header and its name. REQUIRES: entry.Name at most 255 bytes.
void WriteEntryHeader(TStream& Out, const TEntrySource& entry, int32_t OriginalSize, const TCompressedEntry& data);

// Total of the original sizes with one more entry; raises EArchiveTooLarge above 2,147,483,647.
int32_t AddToArchiveTotal(int64_t total, int64_t size);

class TArchiveWriter {
public:
    // Writes a provisional archive header at Out's position. REQUIRES: Out is seekable.
    TArchiveWriter(TArkive& engine, TStream& Out, const std::string& Id);
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;

    // Adds one entry whose data are Size bytes of Data from its position, compressed with
    // Method (0, 1, 2 or 4). Returns the method actually used. The reader stops once the
    // original sizes reach the header's total, so empty entries must come before the others.
    // Raises EInvalidKey for a lock above 0 without a Key, EArchiveTooLarge when the total
    // would pass 2,147,483,647, and the streams' errors.
    int Add(const TEntrySource& entry, TStream& Data, int32_t Size, int Method);
    // Adds the file at a DOS path with its date/time and attributes.
    int AddFile(const std::string& dosPath, const std::string& name, int Method, int32_t Lock);
    // Writes the final archive header and leaves Out at the archive's end.
    void Finish();

private:
    TArkive& engine_;
    TStream& out_;
    std::string id_;
    int64_t start_;
    int32_t total_ = 0;
};

}  // namespace presetup
