// Bootstrapper files for tests: archives of stored and run-length entries, the shipped texts,
// and a C: drive mapped into a temporary folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/payload_format.h"
#include "tests/support/temp_drives.h"
#include "tests/support/test_files.h"
#include "tests/support/text_bytes.h"

namespace presetup::test {

struct FixtureEntry {
    std::string name;
    std::vector<uint8_t> data;       // as stored; for method 1 use Distinct(): it codes as itself
    uint8_t method = 0;              // 0 stored, 1 run-length
    uint32_t dateTime = 0x25547476;  // 1998-10-20 14:35:44
    uint16_t attributes = 0x20;
    bool badChecksum = false;
};

// n bytes with no two neighbours equal and no 0x94: a run-length stream of exactly these bytes.
std::vector<uint8_t> Distinct(size_t n, uint8_t seed = 1);
// Archive header ("NON" id) and the entries.
std::vector<uint8_t> FixtureArchive(const std::vector<FixtureEntry>& entries);

// The texts of the shipped bootstrapper, Windows-1252.
extern const TPayloadTexts kShippedTexts;

// Drives C: and D: in a temporary folder (its "c" and "d"), which is also what
// PRESETUP_DRIVES must name for a program run on them.
class MappedDrives : public TempDrives {
public:
    // Host path of a file of C:\temp.
    std::string Temp(const std::string& name) const { return Root() + "/c/temp/" + name; }
    std::string DrivesDir() const { return Root(); }
};

}  // namespace presetup::test
