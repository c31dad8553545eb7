// The payload behind the bootstrapper's program image: eight dialog texts, the archive and a
// four-byte trailer that locates the image's end.
//
//   [program image: P bytes][one skipped byte][8 x (length byte, text)][archive][Q lo][Q hi][R]['L']
//   with P = Q * 10 + R; a code signature may follow: [0 to 7 zero bytes][certificate table].
//
// The trailer is looked for in the file's last four bytes, then (a signed PE whose certificate
// table ends the file) in the four bytes before that table and its zero padding. A candidate
// holds a payload when the texts start inside the file, all eight end before the trailer and
// the archive header's magic stands where they end.
// Guarantees: the reader never reads outside the file, and reads only near its start and end.
// A file without a payload is the bare stub when it was read and nothing lies behind its
// program image (or the image's format is unknown), and damaged otherwise: a file that cannot
// be opened or read is damaged too, never taken for the bare stub.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_stream.h"
#include "platform/requires.h"

namespace presetup {

constexpr int kPayloadTextCount = 8;
constexpr uint8_t kTrailerMark = 0x4C;  // "L"
constexpr int32_t kTrailerSize = 4;
// The largest program image a trailer can locate: 65535 * 10 + 9.
constexpr int32_t kMaxProgramImage = 655359;

// The mark every stub carries in its program image, by which arkive sfx tells a stub of ours
// from any other program or file.
inline constexpr char kStubMark[] = "PreSetup bootstrapper stub\x1A";

// The folder the run expands the archive into. An entry goes to this folder followed by its
// name (a name that begins with a backslash: to that path on the current drive), and the run's
// paths hold at most kMaxRunPath characters: a longer one cannot be written.
constexpr const char kExpandFolder[] = "c:\\temp\\";
constexpr size_t kMaxRunPath = 255;

// The path the run writes the entry Name (Windows-1252) to.
inline std::string ExpandedPath(const std::string& Name) {
    return !Name.empty() && Name[0] == '\\' ? Name : kExpandFolder + Name;
}

struct TPayload {
    bool Present = false;
    // No payload, yet data behind the program image: a file cut short or corrupted; or a file
    // that could not be opened or read (then Unreadable as well).
    bool Damaged = false;
    bool Unreadable = false;
    // Texts 1 to 8 (Windows-1252); all empty when there is no payload.
    std::array<std::string, kPayloadTextCount> PayloadTexts;
    int32_t ArchiveStart = 0;
    // The trailer's position; without a payload, file size - 4 (whenever the size could be
    // measured). The archive ends there, and a copy of it stops after the trailer.
    int32_t TrailerPos = 0;

    // REQUIRES: 1 <= n <= 8.
    const std::string& Text(int n) const {
        PRESETUP_REQUIRES(n >= 1 && n <= 8);
        return PayloadTexts[static_cast<size_t>(n - 1)];
    }
};

// How the program opens its own file: reading, and sharing everything, delete included, so
// that another program holding the file (a scanner, a download manager) cannot lock it out.
constexpr uint16_t kProgramFileMode = fmOpenRead | fmShareDenyNone | fmShareDelete;

// Reads the payload of the file in stream (positions from its first byte); raises the
// stream's errors.
TPayload ReadPayload(TStream& file);
// Opens the file (by its host path) with kProgramFileMode, reads it and closes it again.
TPayload ReadPayload(const THostPath& file);

}  // namespace presetup
