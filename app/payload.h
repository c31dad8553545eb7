// Reading the payload behind the bootstrapper's program image: eight dialog texts, the archive
// and a four-byte trailer, laid out as payload/payload_format.h says. A code signature may follow
// the trailer: [0 to 7 zero bytes][certificate table].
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

#include <cstdint>
#include <string>

#include "payload/payload_format.h"
#include "platform/file_stream.h"

namespace presetup {

struct TPayload {
    bool Present = false;
    // No payload, yet data behind the program image: a file cut short or corrupted; or a file
    // that could not be opened or read (then Unreadable as well).
    bool Damaged = false;
    bool Unreadable = false;
    // Texts 1 to 8 (Windows-1252); all empty when there is no payload.
    TPayloadTexts PayloadTexts;
    int32_t ArchiveStart = 0;
    // The trailer's position; without a payload, file size - 4 (whenever the size could be
    // measured). The archive ends there, and a copy of it stops after the trailer.
    int32_t TrailerPos = 0;

    const std::string& Text(TPayloadText role) const { return PayloadText(PayloadTexts, role); }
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
