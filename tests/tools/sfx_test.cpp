// The bootstrapper builder: the layout it writes and what it refuses.
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/program_image.h"
#include "tests/support/program_images.h"
#include "tools/sfx.h"

namespace presetup::cli {
namespace {

const std::vector<uint8_t> kArchive = {0x51, 0x45, 0x4C, 0x54, 0x1A, 'N', 'O', 'N', 0, 0, 0,
                                       0,    1,    0,    0,    0,    0,   0,   0,   0, 0};  // empty archive

TEST(Sfx, SfxBuildLayoutAndTrailer) {
    // The empty second text must still take its length byte, the lone 0 in the block below.
    const TPayloadTexts texts = {"ab", "", "c", "d", "e", "f", "g", "h"};
    const std::vector<uint8_t> stub = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};  // P = 13
    const auto out = BuildSelfExtractor(stub, texts, kArchive);
    std::vector<uint8_t> expected(stub);
    expected.push_back(0x00);                                                                  // skipped byte
    const uint8_t block[] = {2, 'a', 'b', 0, 1, 'c', 1, 'd', 1, 'e', 1, 'f', 1, 'g', 1, 'h'};  // length, bytes
    expected.insert(expected.end(), std::begin(block), std::end(block));
    expected.insert(expected.end(), kArchive.begin(), kArchive.end());
    // The stub's size is stored as a quotient and remainder by ten: 13 = 1 x 10 + 3, with Q in two
    // bytes, low byte first.
    for (int b : {0x01, 0x00, 0x03, 0x4C}) expected.push_back(static_cast<uint8_t>(b));  // Q = 1, R = 3, "L"
    EXPECT_EQ(out, expected);
}

TEST(Sfx, SfxBuildStubLimitAndArchiveHeader) {
    const TPayloadTexts texts{};
    // The largest size the trailer can hold: 655359 = 65535 x 10 + 9, hence FF FF and 09. One byte
    // more makes Q 65536, which no longer fits two bytes.
    const auto largest = BuildSelfExtractor(std::vector<uint8_t>(655359), texts, kArchive);
    EXPECT_EQ(std::vector<uint8_t>(largest.end() - 4, largest.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0x09, 0x4C}));
    EXPECT_THROW(BuildSelfExtractor(std::vector<uint8_t>(655360), texts, kArchive), Exception);
    // The fifth byte is 0x1B where kArchive has 0x1A, and nothing follows it.
    EXPECT_THROW(BuildSelfExtractor({1}, texts, {0x51, 0x45, 0x4C, 0x54, 0x1B}), Exception);
}

TEST(Sfx, SfxBuildAPeStubKeepsItsBytesButForAChecksumOverTheWholeProgram) {
    const TPayloadTexts texts{};
    auto stub = test::PeImage({0x400, 0x200});
    // The PE header's offset in the test image, then 24 bytes of signature and file header, then
    // the checksum's offset of 64 in the optional header: byte 152.
    constexpr size_t kChecksum = 0x40 + 24 + 64;
    stub[kChecksum] = 0x5A;  // what the linker wrote for the stub alone
    const auto out = BuildSelfExtractor(stub, texts, kArchive);
    // The field is little-endian. The top byte is widened to unsigned first, since as an int its
    // shift by 24 could reach the sign bit.
    const uint32_t sum =
        out[kChecksum] | out[kChecksum + 1] << 8 | out[kChecksum + 2] << 16 | uint32_t{out[kChecksum + 3]} << 24;
    EXPECT_EQ(sum, PeChecksum(out.data(), out.size(), kChecksum));
    // A sum over the stub alone would pass for a builder that ignored the appended texts and
    // archive, so the two must differ.
    EXPECT_NE(sum, PeChecksum(stub.data(), stub.size(), kChecksum));
    auto rest = out;
    // With the stub's own four checksum bytes put back, any difference left in the stub's range is
    // a byte the builder should not have touched.
    std::copy(stub.begin() + kChecksum, stub.begin() + kChecksum + 4, rest.begin() + kChecksum);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), rest.begin()));
}

TEST(Sfx, SfxBuildRefusesASignedStub) {
    auto stub = test::PeImage({0x400, 0x200});
    test::AppendSignature(stub);
    try {
        BuildSelfExtractor(stub, {}, kArchive);
        FAIL() << "a signed stub was taken";
    } catch (const Exception& e) {
        // Other refusals throw Exception too, so the message has to show that the signature was
        // the reason.
        EXPECT_NE(std::string(e.what()).find("signed"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace presetup::cli
