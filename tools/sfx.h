// The bootstrapper builder: a stub program image, eight texts and an archive make one
// self-extracting program.
//
//   [stub][0x00][8 x (length byte, Windows-1252 text)][archive][P div 10: 2 bytes LE][P mod 10]['L']
//   where P is the stub's length.
//
// Guarantees: the result is only produced when the bootstrapper can read it back: the stub is
// at most 655,359 bytes, every text fits in 255 bytes of Windows-1252, and the archive begins
// with an archive header.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace presetup::cli {

constexpr int32_t kMaxStubSize = 655359;

// The eight texts of a UTF-8 text file, one per line (a final line break, a byte-order mark
// and carriage returns before line breaks are allowed), converted to Windows-1252. Raises
// Exception naming the line when there are not exactly eight lines, or a text cannot be
// written in Windows-1252 or is longer than 255 bytes.
std::array<std::string, 8> ParseSfxTexts(const std::string& utf8);

// The texts a bootstrapper gets when none are given: English, in the eight roles (cancel
// caption, waiting message, no-Win32 warning, a text shown nowhere, expansion error, running
// message, start-error prefix, window caption).
const std::array<std::string, 8>& EnglishSfxTexts();

// The self-extracting program. Raises Exception for a stub above kMaxStubSize or an archive
// that does not begin with an archive header.
std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub,
                                        const std::array<std::string, 8>& texts,
                                        const std::vector<uint8_t>& archive);

// The same in pieces, for an archive written in between: what precedes the archive (raises
// Exception for a stub above kMaxStubSize or a text above 255 bytes), and what follows it.
// True when bytes begin with the magic of an archive header.
bool BeginsWithArchiveHeader(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> SelfExtractorHead(const std::vector<uint8_t>& stub, const std::array<std::string, 8>& texts);
std::array<uint8_t, 4> SelfExtractorTrailer(size_t stubSize);

} // namespace presetup::cli
