// The bootstrapper builder: a stub program image, eight texts and an archive make one
// self-extracting program.
//
//   [stub][0x00][8 x (length byte, Windows-1252 text)][archive][P div 10: 2 bytes LE][P mod 10]['L']
//   where P is the stub's length.
//
// Guarantees: the result is only produced when the bootstrapper can read it back: the stub is
// at most 655,359 bytes and not signed, every text fits in 255 bytes of Windows-1252, and the
// archive begins with an archive header. Signing comes after this, as the last step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_image.h"
#include "platform/stream.h"
#include "tools/sfx_texts.h"

namespace presetup::cli {

constexpr int32_t kMaxStubSize = 655359;

// The self-extracting program: the stub's bytes unchanged but for a PE stub's image checksum,
// which is made to cover the whole program. Raises Exception for a stub above kMaxStubSize, a
// stub that is already signed, or an archive that does not begin with an archive header.
std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub, const std::array<std::string, 8>& texts,
                                        const std::vector<uint8_t>& archive);

// The same in pieces, for an archive written in between: what precedes the archive (raises
// Exception for a stub above kMaxStubSize, a signed stub or a text above 255 bytes), and what
// follows it. TProgramOutput then brings a PE stub's checksum up to date.
// True when bytes begin with the magic of an archive header.
bool BeginsWithArchiveHeader(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> SelfExtractorHead(const std::vector<uint8_t>& stub, const std::array<std::string, 8>& texts);
std::array<uint8_t, 4> SelfExtractorTrailer(size_t stubSize);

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
