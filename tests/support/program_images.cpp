/*
 * Builds PE32+ and ELF64 images whose headers describe a file layout, with filler bytes in place
 * of real code. Fields are written at fixed offsets through Put. AppendSignature relies on the
 * header offsets used by PeImage, so it must be given an image made there.
 */
#include "tests/support/program_images.h"

namespace presetup::test {

namespace {

constexpr uint32_t kPeOffset = 0x40;
// The 4-byte signature and the 20-byte file header come first, so this is 88.
constexpr uint32_t kOptional = kPeOffset + 24;
constexpr uint32_t kHeaders = 0x200;

// Stores little-endian and grows the vector as needed: 0x8664 in width 2 becomes 64 86.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
    if (bytes.size() < at + static_cast<size_t>(width)) bytes.resize(at + static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Section headers start at offset 328 and take 40 bytes each, so four fit whole before the raw
// data at 0x200. Sizes {0x200, 0x100} put the sections at 0x200 and 0x400, and the file ends at
// 0x500.
std::vector<uint8_t> PeImage(const std::vector<uint32_t>& sectionSizes) {
    std::vector<uint8_t> pe(kHeaders, 0);
    pe[0] = 'M', pe[1] = 'Z';
    Put(pe, 0x3C, kPeOffset, 4);                     // e_lfanew
    Put(pe, kPeOffset, 0x00004550, 4);               // "PE\0\0"
    Put(pe, kPeOffset + 4, 0x8664, 2);               // machine: x86-64
    Put(pe, kPeOffset + 6, sectionSizes.size(), 2);  // number of sections
    Put(pe, kPeOffset + 20, 240, 2);                 // size of the optional header
    Put(pe, kOptional, 0x20B, 2);                    // PE32+
    Put(pe, kOptional + 60, kHeaders, 4);            // size of headers
    Put(pe, kOptional + 108, 16, 4);                 // number of data directories
    uint32_t at = kHeaders;
    for (size_t i = 0; i < sectionSizes.size(); ++i) {
        const size_t header = kOptional + 240 + 40 * i;
        pe[header] = '.', pe[header + 1] = static_cast<uint8_t>('a' + i);
        Put(pe, header + 16, sectionSizes[i], 4);  // size of raw data
        Put(pe, header + 20, at, 4);               // pointer to raw data
        at += sectionSizes[i];
    }
    pe.resize(at, 0xC3);
    return pe;
}

std::vector<uint8_t> ElfImage(uint64_t segmentEnd, uint64_t shoff) {
    std::vector<uint8_t> elf(64 + 56, 0);
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F';
    elf[4] = 2;  // 64-bit
    elf[5] = 1;  // little-endian
    elf[6] = 1;
    Put(elf, 0x20, 64, 8);             // e_phoff
    Put(elf, 0x28, shoff, 8);          // e_shoff
    Put(elf, 0x36, 56, 2);             // e_phentsize
    Put(elf, 0x38, 1, 2);              // e_phnum
    Put(elf, 0x3A, 64, 2);             // e_shentsize
    Put(elf, 0x3C, 3, 2);              // e_shnum
    Put(elf, 64, 1, 4);                // PT_LOAD
    Put(elf, 64 + 8, 0, 8);            // p_offset
    Put(elf, 64 + 32, segmentEnd, 8);  // p_filesz
    if (elf.size() < segmentEnd) elf.resize(segmentEnd, 0x90);
    // Makes room for the three section headers unless the segment already covers them. With
    // segmentEnd and shoff both 0x1000, the file ends at 0x10C0.
    if (elf.size() < shoff + 3 * 64) elf.resize(shoff + 3 * 64, 0);
    return elf;
}

void AppendSignature(std::vector<uint8_t>& pe, uint32_t tableSize) {
    // Padding comes first because the directory entry records the table's file offset: a 1001-byte
    // image is padded to 1008.
    pe.resize((pe.size() + 7) / 8 * 8, 0);
    // Entry 4 of the data directories, which start 112 bytes into the optional header at 8 bytes
    // each.
    const size_t security = kOptional + 112 + 4 * 8;
    Put(pe, security, pe.size(), 4);
    Put(pe, security + 4, tableSize, 4);
    const size_t table = pe.size();
    // tableSize includes the 8-byte table header written below, so it should be at least 8.
    pe.resize(table + tableSize, 0x30);
    Put(pe, table, tableSize, 4);   // dwLength
    Put(pe, table + 4, 0x0200, 2);  // revision 2
    Put(pe, table + 6, 0x0002, 2);  // PKCS#7 signed data
}

}  // namespace presetup::test
