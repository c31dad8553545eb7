// The payload's byte layout: the trailer both ways, the text block and the texts' roles.
#include "payload/payload_format.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace presetup {
namespace {

// The first two bytes hold the size divided by 10, low byte first, the third the remainder, and
// the fourth is 0x4C. For 186,328 the quotient 18,632 is 0x48C8, stored as C8 48. The largest size
// is therefore 65,535 x 10 + 9 = 655,359.
TEST(PayloadFormat, TrailerLocatesTheImageBothWays) {
    struct Case {
        int32_t imageSize;
        TTrailer bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00, 0x4C}},
        {9, {0x00, 0x00, 0x09, 0x4C}},
        {10, {0x01, 0x00, 0x00, 0x4C}},
        {186328, {0xC8, 0x48, 0x08, 0x4C}},            // Q = 18,632, R = 8
        {kMaxProgramImage, {0xFF, 0xFF, 0x09, 0x4C}},  // the largest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeTrailer(c.imageSize), c.bytes) << c.imageSize;
        EXPECT_EQ(DecodeTrailer(c.bytes), c.imageSize) << c.imageSize;
    }
    // Any other last byte: no payload. A remainder above 9 counts as it stands.
    EXPECT_EQ(DecodeTrailer({0x01, 0x00, 0x00, 0x4D}), std::nullopt);
    // Decoding computes 1 x 10 + 12. Encoding 22 gives quotient 2 and remainder 2 instead, so two
    // trailers can name one size.
    EXPECT_EQ(DecodeTrailer({0x01, 0x00, 0x0C, 0x4C}), 22);
}

TEST(PayloadFormat, HeadIsTheSkippedByteAndTheTextsByLength) {
    TPayloadTexts texts = {"ab", "", std::string(255, 'x'), "d", "e", "f", "g", "h"};
    const std::vector<uint8_t> head = EncodePayloadHead(texts);
    std::vector<uint8_t> expected = {0x00, 2, 'a', 'b', 0, 255};  // skipped byte, text 1, text 2, length of 3
    // 255 is the largest length its single byte can state, so this text sits right at the limit.
    expected.insert(expected.end(), 255, 'x');
    for (char c : std::string("defgh")) expected.insert(expected.end(), {1, static_cast<uint8_t>(c)});
    EXPECT_EQ(head, expected);

    // Index 6 is text 7 in the message, which counts from 1. The 255-byte text 3 is still in place
    // and must not be the one reported.
    texts[6] = std::string(256, 'x');
    try {
        EncodePayloadHead(texts);
        FAIL() << "a text of 256 bytes was written";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "text 7 is longer than 255 bytes");
    }
}

TEST(PayloadFormat, RolesNameTheTextsByTheirNumbers) {
    // Each text is its own number, so a role mapped to the wrong slot shows up as a wrong digit.
    const TPayloadTexts texts = {"1", "2", "3", "4", "5", "6", "7", "8"};
    const std::pair<TPayloadText, const char*> cases[] = {
        {TPayloadText::CancelCaption, "1"},    {TPayloadText::WaitMessage, "2"},   {TPayloadText::No32BitWarning, "3"},
        {TPayloadText::Starting, "4"},         {TPayloadText::ExpandError, "5"},   {TPayloadText::RunMessage, "6"},
        {TPayloadText::StartErrorPrefix, "7"}, {TPayloadText::WindowCaption, "8"},
    };
    for (const auto& [role, text] : cases) EXPECT_EQ(PayloadText(texts, role), text) << TextNumber(role);
}

}  // namespace
}  // namespace presetup
