// The payload's layout: what the bootstrapper reads behind its program image and what arkive
// sfx writes there, in one place for the reader and the writer.
//
//   [program image: P bytes][one skipped byte][8 x (length byte, text)][archive][Q lo][Q hi][R]['L']
//   with P = Q * 10 + R, the texts in Windows-1252 and the archive beginning with its header.
//
// Needs: the archive header's magic (archive/). Guarantees: plain byte layout only; reading a
// file, finding the trailer and telling a bare stub from a damaged file is the reader's job
// (app/payload.h), putting a stub and an archive together the builder's (tools/sfx.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace presetup {

constexpr int kPayloadTextCount = 8;
// A text's length byte.
constexpr size_t kMaxPayloadText = 255;
// Text 1 first.
using TPayloadTexts = std::array<std::string, kPayloadTextCount>;

// What each text is for, by its number in the text block.
enum class TPayloadText {
    CancelCaption = 1,  // the cancel button
    WaitMessage,        // the label while the window waits for OK
    No32BitWarning,     // a message when there is neither 32-bit support nor the 16-bit program
    Starting,           // read, never shown
    ExpandError,        // a message when the expansion fails
    RunMessage,         // the label while the archive is expanded
    StartErrorPrefix,   // a message when the setup program cannot start: the error code follows
    WindowCaption,
};
// The texts the dialog's label shows, which must fit it.
constexpr TPayloadText kLabelTexts[] = {TPayloadText::WaitMessage, TPayloadText::RunMessage};

// The text's number, 1 to 8, as listings and messages name it.
constexpr int TextNumber(TPayloadText role) { return static_cast<int>(role); }
// The text in the role. REQUIRES: a role of the enumeration.
const std::string& PayloadText(const TPayloadTexts& texts, TPayloadText role);

constexpr int32_t kTrailerSize = 4;
constexpr uint8_t kTrailerMark = 0x4C;  // "L"
// The largest program image a trailer can locate: 65535 * 10 + 9.
constexpr int32_t kMaxProgramImage = 655359;
// What the writer puts in the byte behind the image, which the reader skips.
constexpr uint8_t kSkippedByte = 0x00;

using TTrailer = std::array<uint8_t, kTrailerSize>;

// The trailer that locates a program image of imageSize bytes.
// REQUIRES: 0 <= imageSize <= kMaxProgramImage.
TTrailer EncodeTrailer(int32_t imageSize);
// The program image's size the trailer gives, or nothing when it lacks the mark.
std::optional<int32_t> DecodeTrailer(const TTrailer& trailer);
// Where the text block of a program image of imageSize bytes begins.
constexpr int64_t TextBlockStart(int64_t imageSize) { return imageSize + 1; }

// What stands between the program image and the archive: the skipped byte and the text block.
// Raises Exception naming the text when one is longer than kMaxPayloadText.
std::vector<uint8_t> EncodePayloadHead(const TPayloadTexts& texts);

// True when the size bytes at bytes begin with an archive header's magic (kArchiveMagic).
bool BeginsWithArchiveMagic(const uint8_t* bytes, size_t size);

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

// What the run keeps in that folder beside the entries: the copy of the archive it expands
// from, which no entry can replace or hold; and the names of the setup programs it starts
// there, the 32-bit one, else the 16-bit one.
constexpr const char* kTempArchive = "C:\\temp\\qov.dat";
constexpr const char* kSetupProgramName32 = "qov_s32.exe";
constexpr const char* kSetupProgramName16 = "qov_s16.exe";

}  // namespace presetup
