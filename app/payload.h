// The payload behind the bootstrapper's program image: eight dialog texts, the archive and a
// four-byte trailer that locates the image's end.
//
//   [program image: P bytes][one skipped byte][8 x (length byte, text)][archive][Q lo][Q hi][R]['L']
//   with P = Q * 10 + R and TrailerPos = file size - 4.
//
// Guarantees: the reader never reads outside the file. A file whose trailer is missing, that
// is too short, whose trailer points past its end, or whose texts run into the trailer has no
// payload.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/requires.h"

namespace presetup {

class TStream;
struct THostPath;

constexpr int kPayloadTextCount = 8;
constexpr uint8_t kTrailerMark = 0x4C;  // "L"
constexpr int32_t kTrailerSize = 4;
// The largest program image a trailer can locate: 65535 * 10 + 9.
constexpr int32_t kMaxProgramImage = 655359;

struct TPayload {
    bool Present = false;
    // Texts 1 to 8 (Windows-1252); all empty when there is no payload.
    std::array<std::string, kPayloadTextCount> PayloadTexts;
    int32_t ArchiveStart = 0;
    // File size - 4; set whenever the size could be measured, payload or not.
    int32_t TrailerPos = 0;

    // REQUIRES: 1 <= n <= 8.
    const std::string& Text(int n) const {
        PRESETUP_REQUIRES(n >= 1 && n <= 8);
        return PayloadTexts[static_cast<size_t>(n - 1)];
    }
};

// Reads the payload of the file in stream (positions from its first byte).
TPayload ReadPayload(TStream& file);
// Opens the file (by its host path) read-only, reads it and closes it again; a file that
// cannot be opened or read has no payload.
TPayload ReadPayload(const THostPath& file);

} // namespace presetup
