// TArchiveWriter: builds archives of the multi-file format from files.
//
// Needs: a seekable output stream (the header's total size and each entry's sizes and
// checksum are written back once known) and a TArkive for the codecs, Key and CompressMargin.
// Guarantees: every entry is compressed with its method through RunCodec, or stored (method 0)
// when the codec cannot make it smaller; entries with lock 2 are scrambled with Key, all others
// are written plain; the archive header's total is the sum of the original sizes.
#pragma once

#include <cstdint>
#include <string>

#include "archive/arkive.h"

namespace presetup {

class TStream;

struct TEntrySource {
    std::string Name;        // the entry name as stored (DOS form, at most 255 bytes)
    uint32_t DateTime = 0;   // DOS date/time
    uint16_t Attributes = faArchiveBit;
    int32_t Lock = 0;        // 0 or negative: plain; 1: key required; 2: key required, scrambled

    static constexpr uint16_t faArchiveBit = 0x20;
};

class TArchiveWriter {
public:
    // Writes a provisional archive header at Out's position. REQUIRES: Out is seekable.
    TArchiveWriter(TArkive& engine, TStream& Out, const std::string& Id);
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;

    // Adds one entry whose data are Size bytes of Data from its position, compressed with
    // Method (0, 1, 2 or 4). Returns the method actually used. Raises EInvalidKey for a lock
    // above 0 without a Key, and the streams' errors.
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

} // namespace presetup
