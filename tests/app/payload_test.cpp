// Reading the payload: the trailer arithmetic, the text block, and files that must read as
// having no payload without any read outside them.
#include <gtest/gtest.h>

#include "app/payload.h"
#include "platform/failing_stream.h"
#include "platform/stream.h"
#include "tests/app/bootstrap_fixture.h"
#include "tests/support/program_images.h"
#include "tests/support/test_files.h"
#include "tools/sfx.h"

namespace presetup {
namespace {

// image bytes, then the skipped byte, texts, archive bytes (the archive magic, then 0xAA) and
// a trailer for P.
std::vector<uint8_t> File(size_t image, const std::vector<std::string>& texts, size_t archive,
                          std::array<uint8_t, 4> trailer) {
    // 0xEE begins no program image, so a file made here that has no valid payload counts as a bare
    // stub and not as damaged.
    std::vector<uint8_t> out(image, 0xEE);
    out.push_back(0x77);  // the skipped byte: any value
    for (const std::string& t : texts) {
        // The single length byte limits a text to 255 characters.
        out.push_back(static_cast<uint8_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    const uint8_t magic[] = {0x51, 0x45, 0x4C, 0x54, 0x1A};
    // An archive shorter than five bytes gets a magic cut off at that length, which one of the
    // failing cases uses.
    out.insert(out.end(), magic, magic + std::min(archive, sizeof magic));
    if (archive > sizeof magic) out.insert(out.end(), archive - sizeof magic, 0xAA);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

TPayload Read(std::vector<uint8_t> bytes) {
    TMemoryStream s(std::move(bytes));
    return ReadPayload(s);
}

// Lengths 0 and 255 are the two ends of what the length byte can hold.
const std::vector<std::string> kEight = {"a", "", std::string(255, 'x'), "four", "5", "6", "7", "eight"};

TEST(Payload, TextsArchiveStartAndTrailerPos) {
    // P = 22: Q = 2 (bytes 02 00), R = 2.
    const auto bytes = File(22, kEight, 10, {0x02, 0x00, 0x02, 0x4C});
    const TPayload p = Read(bytes);
    ASSERT_TRUE(p.Present);
    for (size_t i = 0; i < kEight.size(); ++i) EXPECT_EQ(p.PayloadTexts[i], kEight[i]) << "text " << i + 1;
    // 22 + 1 + (2 + 1 + 256 + 5 + 2 + 2 + 2 + 6)
    EXPECT_EQ(p.ArchiveStart, 22 + 1 + 276);
    EXPECT_EQ(p.TrailerPos, static_cast<int32_t>(bytes.size()) - 4);
    EXPECT_EQ(p.TrailerPos - p.ArchiveStart, 10);
}

TEST(Payload, TrailerArithmetic) {
    // An R above 9 is added unchanged: 01 00 0C gives 10 + 12 = 22.
    EXPECT_TRUE(Read(File(22, kEight, 5, {0x01, 0x00, 0x0C, 0x4C})).Present);
    // The quotient is unsigned: 00 80 00 gives 32768 * 10 = 327,680.
    const TPayload big = Read(File(327680, kEight, 8, {0x00, 0x80, 0x00, 0x4C}));
    // Read as signed, the quotient would be -32,768 and the image length negative, so no payload
    // would be found.
    ASSERT_TRUE(big.Present);
    EXPECT_EQ(big.ArchiveStart, 327680 + 1 + 276);
}

TEST(Payload, FilesWithoutPayload) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t trailerPos;
    };
    const auto good = File(22, kEight, 5, {0x02, 0x00, 0x02, 0x4C});
    auto noMark = good;
    noMark.pop_back();
    noMark.push_back(0x4D);                                    // "M"
    auto cut = File(22, kEight, 0, {0x02, 0x00, 0x02, 0x4C});  // the last text runs into the trailer
    // Removes the last two letters of "eight": its length byte still says 5, but only 3 bytes are
    // left before the trailer.
    cut.erase(cut.end() - 6, cut.end() - 4);
    auto badMagic = good;
    // The archive here is the magic alone, so the fifth byte from the end is the last byte of the
    // magic, 0x1A.
    badMagic[badMagic.size() - 5] = 0x1B;
    // The expected trailerPos is the file size minus 4 throughout, so it is negative for files
    // under four bytes. In the case of the image beyond the file, the trailer gives 65,535 * 10 +
    // 9 = 655,359 for a file of 5 bytes.
    const Case cases[] = {
        {"last byte not L", noMark, static_cast<int32_t>(good.size()) - 4},
        {"texts run into the trailer", cut, static_cast<int32_t>(cut.size()) - 4},
        {"no archive magic behind the texts", badMagic, static_cast<int32_t>(good.size()) - 4},
        {"archive magic cut by the trailer", File(22, kEight, 4, {0x02, 0x00, 0x02, 0x4C}),
         static_cast<int32_t>(good.size()) - 5},
        {"image beyond the file", File(0, {}, 0, {0xFF, 0xFF, 0x09, 0x4C}), 1},
        {"image ends at the trailer", File(3, {}, 0, {0x00, 0x00, 0x05, 0x4C}), 4},
        {"the trailer alone", {0x00, 0x00, 0x00, 0x4C}, 0},  // texts would start past it
        {"three bytes", {0x00, 0x00, 0x4C}, -1},
        {"two bytes", {0x00, 0x4C}, -2},
        {"one byte", {0x4C}, -3},
        {"empty", {}, -4},
    };
    for (const Case& c : cases) {
        const TPayload p = Read(c.bytes);
        EXPECT_FALSE(p.Present) << c.what;
        EXPECT_EQ(p.TrailerPos, c.trailerPos) << c.what;
        // There are no partial results: where the last text runs into the trailer, seven texts
        // were complete, yet none is handed out.
        for (const std::string& t : p.PayloadTexts) EXPECT_TRUE(t.empty()) << c.what;
        EXPECT_FALSE(p.Damaged) << c.what;  // not a program image: read as a bare stub
    }
}

TEST(Payload, ReadsWhatTheBuilderWrites) {
    const std::vector<uint8_t> stub(186328, 0x90);
    const auto archive = test::FixtureArchive({{"a.txt", test::Bytes("hello")}});
    const auto file = cli::BuildSelfExtractor(stub, test::kShippedTexts, archive);
    // The shipped file's trailer for the same image length.
    const std::vector<uint8_t> trailer(file.end() - 4, file.end());
    // 186,328 is 18,632 * 10 + 8. The quotient is 0x48C8, stored low byte first, then come the
    // remainder and the closing 0x4C.
    EXPECT_EQ(trailer, (std::vector<uint8_t>{0xC8, 0x48, 0x08, 0x4C}));
    // The builder writes 0 as the skipped byte, while the reader takes any value, such as the 0x77
    // used in File.
    EXPECT_EQ(file[186328], 0x00);
    const TPayload p = Read(file);
    ASSERT_TRUE(p.Present);
    EXPECT_EQ(p.PayloadTexts, test::kShippedTexts);
    EXPECT_EQ(p.ArchiveStart, 186719);  // as in the shipped file: the same texts
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + p.ArchiveStart, file.begin() + p.TrailerPos), archive);
}

// The extra bytes lie between the archive and the trailer. The reader counts them as archive, so
// they set the file's length without spoiling the payload.
std::vector<uint8_t> WithPayload(std::vector<uint8_t> image, size_t archiveExtra = 0) {
    auto archive = test::FixtureArchive({{"a.txt", test::Bytes("hello")}});
    archive.insert(archive.end(), archiveExtra, 0xAA);
    return cli::BuildSelfExtractor(image, test::kShippedTexts, archive);
}

// n must not exceed the size, or the subtraction wraps round.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

std::vector<uint8_t> Signed(std::vector<uint8_t> bytes) {
    test::AppendSignature(bytes);
    return bytes;
}

TEST(Payload, TheBareStubAndDamagedFilesByTheProgramImage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool damaged;
    };
    const auto pe = test::PeImage({0x400, 0x200});
    const auto elf = test::ElfImage(0x300, 0x400);
    auto junkBeforeSignature = WithPayload(pe, 3);  // 8-aligned: the signature follows at once
    // The file is now one byte off the boundary, so signing adds zeros, and 0x01 stays between the
    // trailer and that padding. Only zeros are passed over there, so the trailer is not found.
    junkBeforeSignature.push_back(0x01);
    auto signatureNotLast = Signed(WithPayload(pe));
    signatureNotLast.push_back(0x00);
    auto elfJunk = elf;
    elfJunk.push_back(0x00);
    // A recognised image tells where it ends. When no payload is found, further bytes behind that
    // end, or a file that stops before it, mean damage. An image that is complete and followed by
    // nothing but its signature is a bare stub.
    const Case cases[] = {
        {"PE stub", pe, false},
        {"signed PE stub", Signed(pe), false},
        {"signed PE stub, image padded to 8", Signed(test::PeImage({0x3FB})), false},
        {"ELF stub", elf, false},
        {"PE, payload cut short", Cut(WithPayload(pe), 40), true},
        {"PE, the trailer's last byte gone", Cut(WithPayload(pe), 1), true},
        {"PE image itself cut short", Cut(pe, 16), true},
        {"signed PE, payload cut short before signing", Signed(Cut(WithPayload(pe), 40)), true},
        {"signed PE, signature cut short", Cut(Signed(WithPayload(pe)), 8), true},
        {"signed PE, data behind the signature", signatureNotLast, true},
        {"signed PE, a non-zero byte before the signature", Signed(junkBeforeSignature), true},
        {"ELF, payload cut short", Cut(WithPayload(elf), 40), true},
        {"ELF, data behind the image", elfJunk, true},
    };
    for (const Case& c : cases) {
        const TPayload p = Read(c.bytes);
        EXPECT_FALSE(p.Present) << c.what;
        EXPECT_EQ(p.Damaged, c.damaged) << c.what;
        // Without a payload TrailerPos counts from the end of the whole file, signature included.
        EXPECT_EQ(p.TrailerPos, static_cast<int32_t>(c.bytes.size()) - 4) << c.what;
    }
}

TEST(Payload, FoundBeforeASignatureAndItsPadding) {
    // Archive lengths that leave every padding from 0 to 7 bytes before the certificate table.
    for (size_t extra = 0; extra < 8; ++extra) {
        for (const auto& image : {test::PeImage({0x400, 0x200}), test::ElfImage(0x300, 0x400)}) {
            const auto unsignedFile = WithPayload(image, extra);
            auto file = unsignedFile;
            // A PE file begins with "MZ", an ELF file with 0x7F.
            const bool pe = image[0] == 'M';
            if (pe)
                test::AppendSignature(file);
            else
                file.insert(file.end(), 16, 0x00);  // no security directory: nothing to skip
            const TPayload p = Read(file);
            // The 16 zero bytes hide the ELF file's trailer, because zeros are passed over only in
            // front of a signature.
            ASSERT_EQ(p.Present, pe) << extra;
            if (!pe) {
                EXPECT_TRUE(p.Damaged);
                continue;
            }
            // The position is that of the unsigned file, so neither padding nor signature counts
            // as archive.
            EXPECT_EQ(p.TrailerPos, static_cast<int32_t>(unsignedFile.size()) - 4) << extra;
            EXPECT_EQ(p.PayloadTexts, test::kShippedTexts);
            const TPayload plain = Read(unsignedFile);
            EXPECT_EQ(p.ArchiveStart, plain.ArchiveStart);
        }
    }
}

// A file that counts the bytes read from it.
class CountingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Counts the bytes delivered and not those asked for; a zero or negative result adds nothing.
    int32_t Read(void* buffer, int32_t count) override {
        const int32_t n = TMemoryStream::Read(buffer, count);
        if (n > 0) read += n;
        return n;
    }
    int64_t read = 0;
};

TEST(Payload, ReadsOnlyNearTheStartAndTheEnd) {
    const auto pe = test::PeImage({0x400, 0x200});
    for (const bool sign : {false, true}) {
        // With 8 MiB of archive, a reader that searched or loaded it would go far past the 4,096
        // bytes allowed below.
        auto file = WithPayload(pe, 8 << 20);
        if (sign) test::AppendSignature(file);
        CountingStream s(file);
        ASSERT_TRUE(ReadPayload(s).Present);
        EXPECT_LT(s.read, 4096) << sign;
        // Damage has to be recognised just as cheaply: with the end of the file gone, there is no
        // search for a trailer further in.
        CountingStream damaged(Cut(file, 100));
        EXPECT_TRUE(ReadPayload(damaged).Damaged);
        EXPECT_LT(damaged.read, 4096) << sign;
    }
}

// A file that cannot be opened, or whose reads fail, is damaged: taking it for the bare stub
// would end the run at once and report success.
TEST(Payload, AFileThatCannotBeReadIsDamagedNotTheBareStub) {
    const auto pe = test::PeImage({0x400, 0x200});
    const auto file = WithPayload(pe);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t budget;  // bytes read before the reads fail
    } cases[] = {
        {"the bare stub, no read at all", pe, 0},
        {"a payload, no read at all", file, 0},
        {"a payload, its texts unreadable", file, 6},
    };
    for (const auto& c : cases) {
        TMemoryStream inner(c.bytes);
        TFailingStream s(inner, TFailingStream::Side::Read, c.budget, TFailingStream::Failure::ShortCount);
        const TPayload p = ReadPayload(s);
        EXPECT_FALSE(p.Present) << c.what;
        EXPECT_TRUE(p.Damaged) << c.what;
        EXPECT_TRUE(p.Unreadable) << c.what;
    }
    test::TempDir dir;
    const TPayload missing = ReadPayload(test::NativePath(dir.path() + "/gone.exe"));
    EXPECT_TRUE(missing.Damaged);
    EXPECT_TRUE(missing.Unreadable);
}

}  // namespace
}  // namespace presetup
