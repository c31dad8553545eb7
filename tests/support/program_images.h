// Minimal program images for tests of what lies behind them: a PE32+ with sections of given
// raw sizes, an ELF64 with one segment and a section header table, and a signature appended
// as signing tools append it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetup::test {

// Headers (0x200 bytes) and one section per size, laid out from 0x200 on; the file ends at the
// last section's raw data.
std::vector<uint8_t> PeImage(const std::vector<uint32_t>& sectionSizes);
// One segment covering the file's first segmentEnd bytes (at least the 64-byte header and
// its program header) and three section headers at shoff.
std::vector<uint8_t> ElfImage(uint64_t segmentEnd, uint64_t shoff);
// Zero padding to a multiple of 8, then a certificate table of tableSize bytes named by the
// security directory, as Authenticode signing leaves a PE.
void AppendSignature(std::vector<uint8_t>& pe, uint32_t tableSize = 1464);

}  // namespace presetup::test
