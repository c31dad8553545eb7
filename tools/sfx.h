// The bootstrapper builder: a stub program image, eight texts and an archive make one
// self-extracting program, the stub as the program image of the payload's layout
// (payload/payload_format.h).
//
// Guarantees: the result is only produced when the bootstrapper can read it back: the stub is
// at most kMaxProgramImage (655,359) bytes and not signed, every text fits in 255 bytes of
// Windows-1252, and the archive begins with an archive header. Signing comes after this, as
// the last step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/payload_format.h"
#include "platform/program_image.h"
#include "platform/stream.h"

namespace presetup::cli {

// The self-extracting program: the stub's bytes unchanged but for a PE stub's image checksum,
// which is made to cover the whole program. Raises Exception for a stub above kMaxProgramImage,
// a stub that is already signed, a text above 255 bytes, or an archive that does not begin with
// an archive header.
std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub, const TPayloadTexts& texts,
                                        const std::vector<uint8_t>& archive);

// The same in pieces, for an archive written in between: what precedes the archive (raises as
// BuildSelfExtractor does for the stub and the texts); the trailer (EncodeTrailer of the stub's
// size) follows it. TProgramOutput then brings a PE stub's checksum up to date.
std::vector<uint8_t> SelfExtractorHead(const std::vector<uint8_t>& stub, const TPayloadTexts& texts);

// The output of a program written from its first byte on: passes the writes on to target and,
// for a PE stub, sums them as the image checksum, which Finish writes into the stub's field.
// Signing tools and verifiers expect that checksum to cover the whole program.
class TProgramOutput : public TStream {
public:
    TProgramOutput(TStream& target, const std::vector<uint8_t>& stub);

    int32_t Read(void* buffer, int32_t count) override;  // raises: write only
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;  // reports the position only
    std::string WriteFailure() override { return target_.WriteFailure(); }
    // Writes the checksum (a PE stub; nothing otherwise). REQUIRES: a target that can seek.
    void Finish();
    // The bytes written so far.
    int64_t Written() const { return written_; }

private:
    TStream& target_;
    std::optional<TPeChecksum> checksum_;
    int64_t field_ = 0;
    int64_t written_ = 0;
};

}  // namespace presetup::cli
