// The payload's byte layout: the trailer's arithmetic, the text block and the archive's magic.
#include "payload/payload_format.h"

#include <cstring>

#include "archive/arkive.h"
#include "platform/exceptions.h"
#include "platform/requires.h"

namespace presetup {

const std::string& PayloadText(const TPayloadTexts& texts, TPayloadText role) {
    const int n = TextNumber(role);
    PRESETUP_REQUIRES(n >= 1 && n <= kPayloadTextCount);
    // Roles count from 1 and the array from 0, so WindowCaption, number 8, is texts[7].
    return texts[static_cast<size_t>(n - 1)];
}

TTrailer EncodeTrailer(int32_t imageSize) {
    PRESETUP_REQUIRES(imageSize >= 0 && imageSize <= kMaxProgramImage);
    // The bound above keeps q within 65535, so two bytes hold it. An image of 37 bytes gives 3, 0,
    // 7 and the mark; the largest, 655359, gives 0xFF, 0xFF, 9.
    const auto q = static_cast<uint32_t>(imageSize / 10);
    return {static_cast<uint8_t>(q & 0xFF), static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(imageSize % 10),
            kTrailerMark};
}

// Undoes EncodeTrailer: 3, 0, 7 gives 37. A third byte above 9 is accepted, so the result can
// reach 655605, beyond what EncodeTrailer takes.
std::optional<int32_t> DecodeTrailer(const TTrailer& trailer) {
    if (trailer[3] != kTrailerMark) return std::nullopt;
    // Byte 2 is taken as it stands, 0 to 255, as the bootstrapper has always read it.
    return (int32_t{trailer[0]} + 256 * int32_t{trailer[1]}) * 10 + trailer[2];
}

std::vector<uint8_t> EncodePayloadHead(const TPayloadTexts& texts) {
    std::vector<uint8_t> head{kSkippedByte};
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // Checked before the cast below, which would turn a length of 256 into 0.
        if (text.size() > kMaxPayloadText)
            throw Exception("text " + std::to_string(i + 1) + " is longer than " + std::to_string(kMaxPayloadText) +
                            " bytes");
        // An empty text still gets its length byte, so eight empty texts make a head of nine
        // bytes.
        head.push_back(static_cast<uint8_t>(text.size()));
        head.insert(head.end(), text.begin(), text.end());
    }
    return head;
}

bool BeginsWithArchiveMagic(const uint8_t* bytes, size_t size) {
    // The size test comes first, so memcmp never reads past a short input.
    return size >= sizeof kArchiveMagic && std::memcmp(bytes, kArchiveMagic, sizeof kArchiveMagic) == 0;
}

}  // namespace presetup
