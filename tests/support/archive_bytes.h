// Builds archive bytes field by field for tests, so a fixture can say exactly which byte
// is damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/shared/checksum.h"

namespace presetup::test {

struct RawEntry {
    std::string name;
    std::vector<uint8_t> data;    // the compressed bytes as stored
    int32_t originalSize = -1;    // -1: data.size()
    int32_t compressedSize = -1;  // -1: data.size()
    uint8_t method = 0;
    int32_t checksum = INT32_MIN;  // INT32_MIN: the byte sum of data
    int32_t lock = 0;
    uint32_t dateTime = 0x25547476;  // 1998-10-20 14:35:44
    uint16_t attributes = 0x20;
    int nameLength = -1;  // -1: name.size()
};

void Put16(std::vector<uint8_t>& out, uint16_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);

// Archive header: magic, id (3 bytes), total size, type, 4 reserved, key mark.
std::vector<uint8_t> ArchiveHeaderBytes(const std::string& id, int32_t totalSize, uint8_t type = 1);
// Entry header and name (and data), as stored.
std::vector<uint8_t> EntryBytes(const RawEntry& e);
// A whole archive; total -1 sums the original sizes.
std::vector<uint8_t> ArchiveBytes(const std::vector<RawEntry>& entries, const std::string& id = "LZH",
                                  int32_t total = -1);

}  // namespace presetup::test
