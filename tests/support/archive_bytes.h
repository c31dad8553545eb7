// Archives for tests, built one of two ways. By hand, field by field (RawEntry): stored or
// compressed entries with any field set wrong on purpose, so that a fixture can say exactly
// which byte is damaged. Through the archive writer (Member): the archive as the engine makes
// it, with where each entry lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/arkive.h"
#include "tests/shared/checksum.h"

namespace presetup {
class TStream;
}

namespace presetup::test {

// The date/time entries get unless a case says otherwise: 1998-10-20 14:35:44.
constexpr uint32_t kSampleDateTime = 0x25547476;

struct RawEntry {
    std::string name;
    std::vector<uint8_t> data;    // the compressed bytes as stored
    int32_t originalSize = -1;    // -1: data.size()
    int32_t compressedSize = -1;  // -1: data.size()
    uint8_t method = 0;
    int32_t checksum = INT32_MIN;  // INT32_MIN: the byte sum of data
    int32_t lock = 0;
    uint32_t dateTime = kSampleDateTime;
    uint16_t attributes = 0x20;
    int nameLength = -1;  // -1: name.size()
};

// A stored entry holding text.
RawEntry Stored(const std::string& name, const std::string& text, uint32_t dateTime = kSampleDateTime);
// An entry of data compressed with method through the codec table, its sizes and checksum
// those of data; lock 2 scrambles the stream with key, as the writer does.
RawEntry Packed(const std::string& name, const std::vector<uint8_t>& data, int method, int32_t lock = 0,
                int32_t key = 0);
// Bytes scrambled (or unscrambled) with key: each byte XORed with the key's byte at its place mod 4.
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, int32_t key);

void Put16(std::vector<uint8_t>& out, uint16_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

// Archive header: magic, id (3 bytes), total size, type, 4 reserved, key mark.
std::vector<uint8_t> ArchiveHeaderBytes(const std::string& id, int32_t totalSize, uint8_t type = 1);
// Entry header and name (and data), as stored.
std::vector<uint8_t> EntryBytes(const RawEntry& e);
// A whole archive; total -1 sums the original sizes.
std::vector<uint8_t> ArchiveBytes(const std::vector<RawEntry>& entries, const std::string& id = "LZH",
                                  int32_t total = -1);

// An entry for the archive writer: its original data and the method asked for.
struct Member {
    std::string name;
    std::vector<uint8_t> data;
    int method = kMethodNON;
    int32_t lock = 0;
    uint32_t dateTime = kSampleDateTime;
    uint16_t attributes = 0x20;
};

// Where the writer put a member, in bytes from the archive's start, and the method it used.
struct Placed {
    int method;
    int64_t start, dataStart, end;  // its header, its data, the next header
};

// Writes an archive of members with id into out through TArchiveWriter (engine.Key scrambles
// and marks); raises what the writer raises. REQUIRES: out seekable.
std::vector<Placed> WriteArchive(TArkive& engine, TStream& out, const std::string& id,
                                 const std::vector<Member>& members);
// The same archive in memory.
std::vector<uint8_t> WrittenArchive(const std::vector<Member>& members, const std::string& id = "LZH", int32_t key = 0);

}  // namespace presetup::test
