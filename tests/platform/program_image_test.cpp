// Program image headers: where PE and ELF images end, the PE signature's place, what reads as
// unknown, and the PE checksum.
#include <gtest/gtest.h>

#include "platform/program_image.h"
#include "platform/stream.h"
#include "tests/support/program_images.h"

namespace presetup {
namespace {

TProgramImage Read(std::vector<uint8_t> bytes) {
    TMemoryStream s(std::move(bytes));
    return ReadProgramImage(s);
}

TEST(ProgramImage, EndOfPeAndElfImages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t end;
    };
    auto padded = test::PeImage({0x400, 0x200});
    padded.resize(padded.size() + 100, 0xAA);  // a payload behind the image
    auto unsortedSections = test::PeImage({0x400, 0x200});
    // The first section's raw data placed last: the end is the latest one, not the last listed.
    unsortedSections[0x40 + 24 + 240 + 20 + 1] = 0x08;  // pointer 0x800
    unsortedSections.resize(0xC00, 0);
    auto emptySection = test::PeImage({0x400, 0});
    const Case cases[] = {
        {"PE: the last section's raw data", test::PeImage({0x400, 0x200}), 0x800},
        {"PE: data behind the image", padded, 0x800},
        {"PE: sections in any order", unsortedSections, 0xC00},
        {"PE: a section without raw data", emptySection, 0x600},
        {"PE: no sections", test::PeImage({}), 0x200},
        {"ELF: the section header table last", test::ElfImage(0x300, 0x400), 0x400 + 3 * 64},
        {"ELF: the segment last", test::ElfImage(0x800, 0x200), 0x800},
    };
    for (const Case& c : cases) {
        const TProgramImage image = Read(c.bytes);
        EXPECT_EQ(image.End, c.end) << c.what;
        EXPECT_FALSE(image.Signed()) << c.what;
    }
}

// Header fields that place a table or a segment far behind the file (near 2^63, where adding
// a size would overflow) read as an image that ends past the file's end: a damaged file.
TEST(ProgramImage, FieldsFarBehindTheFileReadAsEndingPastIt) {
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto farTable = test::ElfImage(0x200, 0x100);
    put(farTable, 0x28, 0x7FFFFFFFFF787878);  // e_shoff
    auto farSegment = test::ElfImage(0x200, 0x100);
    put(farSegment, 64 + 8, 0x7FFFFFFFFFFFFF00);  // p_offset
    auto bigSegment = test::ElfImage(0x200, 0x100);
    put(bigSegment, 64 + 8, 0x10);  // p_offset, with p_filesz near 2^63
    put(bigSegment, 64 + 32, 0x7FFFFFFFFFFFFFF8);
    auto farSymbols = test::PeImage({0x200});
    farSymbols[0x40 + 8] = 0x00, farSymbols[0x40 + 9] = 0xFF, farSymbols[0x40 + 10] = 0xFF;  // PointerToSymbolTable
    farSymbols[0x40 + 11] = 0xFF, farSymbols[0x40 + 15] = 0xFF;                                // NumberOfSymbols
    for (const auto& bytes : {farTable, farSegment, bigSegment, farSymbols}) {
        const TProgramImage image = Read(bytes);
        EXPECT_TRUE(image.Known());
        EXPECT_GT(image.End, static_cast<int64_t>(bytes.size()));
    }
}

TEST(ProgramImage, SignatureOfASignedPe) {
    auto pe = test::PeImage({0x400, 0x1FD});
    const TProgramImage unsigned_ = Read(pe);
    EXPECT_EQ(unsigned_.ChecksumOffset, 0x40 + 24 + 64);
    test::AppendSignature(pe, 1000);
    const TProgramImage image = Read(pe);
    EXPECT_EQ(image.End, 0x200 + 0x400 + 0x1FD);
    ASSERT_TRUE(image.Signed());
    EXPECT_EQ(image.CertificateOffset, 0x800);  // aligned to 8 behind the image
    EXPECT_EQ(image.CertificateSize, 1000);
}

TEST(ProgramImage, UnknownFormatsAndBrokenHeaders) {
    auto badMagic = test::PeImage({0x200});
    badMagic[0x40 + 24] = 0x07;
    auto tooManySections = test::PeImage({0x200});
    tooManySections[0x40 + 6] = 97;
    auto shortTable = test::PeImage({0x200});
    shortTable[0x40 + 6] = 20;  // the table would run past the file
    shortTable.resize(0x40 + 24 + 240 + 40 * 5);
    auto farHeader = test::PeImage({0x200});
    farHeader[0x3C + 3] = 0x7F;  // e_lfanew beyond the file
    auto elfCut = test::ElfImage(0x200, 0x200);
    elfCut.resize(0x30);  // no full header
    const std::vector<uint8_t> cases[] = {
        {},         {'M'},     {'M', 'Z'}, std::vector<uint8_t>(4096, 0x90), badMagic, tooManySections,
        shortTable, farHeader, elfCut,
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TProgramImage image = Read(cases[i]);
        EXPECT_FALSE(image.Known()) << i;
        EXPECT_FALSE(image.Signed()) << i;
    }
}

TEST(ProgramImage, PeChecksumSumsWordsWithCarryAndAddsTheLength) {
    // Words 0x0201 and 0x0807 around the skipped field, odd tail byte 0x09: 0x0A08 + 9 + 9 bytes.
    const uint8_t small[] = {0x01, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x07, 0x08, 0x09};
    EXPECT_EQ(PeChecksum(small, sizeof small, 2), 0x0A08u + 0x09 + 9);
    // Carries wrap around into the low 16 bits: 3 x 0xFFFF = 0x2FFFD, folded 0xFFFF.
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(PeChecksum(ones, sizeof ones, 4), 0xFFFFu + 10);
    // Fed in pieces that split words and the field, the sum is the same.
    const auto pe = test::PeImage({0x400, 0x1FF});
    const size_t field = 0x40 + 24 + 64;
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{0x1000}}) {
        TPeChecksum sum(static_cast<int64_t>(field));
        for (size_t at = 0; at < pe.size(); at += piece) sum.Add(pe.data() + at, std::min(piece, pe.size() - at));
        EXPECT_EQ(sum.Value(), PeChecksum(pe.data(), pe.size(), field)) << piece;
    }
}

}  // namespace
}  // namespace presetup
