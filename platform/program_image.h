// What a host's loader sees of a program file: where its image ends and, for a PE, where its
// Authenticode certificate table lies. A payload lives behind the image; a signature lies
// behind everything.
//
// Needs: a readable stream (positions from the file's first byte).
// Guarantees: a few small reads near the file's start; nothing outside the file is read; a
// file that is neither a PE nor an ELF image, or whose headers do not hold together, reads as
// unknown (End < 0).
#pragma once

#include <cstddef>
#include <cstdint>

namespace presetup {

class TStream;

struct TProgramImage {
    // The end of what the loader maps from the file: PE: the later of the headers' end, the
    // last section's raw data and a COFF symbol table; ELF: the later of the section header
    // table's end and the last segment's end. -1 when the format is unknown.
    int64_t End = -1;
    // PE only: the security directory's certificate table (a file offset, not an address);
    // size 0 when the image is not signed.
    int64_t CertificateOffset = 0;
    int64_t CertificateSize = 0;
    // PE only: the file offset of the optional header's CheckSum field; 0 otherwise.
    int64_t ChecksumOffset = 0;

    bool Known() const { return End >= 0; }
    bool Signed() const { return CertificateSize > 0; }
};

TProgramImage ReadProgramImage(TStream& file);

// The PE image checksum, as the Windows loader and signing tools compute it: the file's 16-bit
// little-endian words summed with end-around carry (the checksum field itself counts as zero),
// plus the file's length. Fed the file's bytes in order, in pieces of any size.
class TPeChecksum {
public:
    // REQUIRES: fieldOffset even (it is 4-aligned in every PE).
    explicit TPeChecksum(int64_t fieldOffset) : field_(fieldOffset) {}
    void Add(const uint8_t* bytes, size_t count);
    uint32_t Value() const;

private:
    int64_t field_;
    int64_t length_ = 0;
    uint64_t sum_ = 0;
};

// The checksum of a whole file in memory. REQUIRES: checksumOffset even.
uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset);

}  // namespace presetup
