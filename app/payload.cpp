// Reading the payload: a trailer candidate, the text block it locates and the archive's magic;
// without one, the program image tells the bare stub from a damaged file.
#include "app/payload.h"

#include <limits>
#include <optional>

#include "archive/arkive.h"
#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/program_image.h"
#include "platform/stream.h"

namespace presetup {

namespace {

// Signing tools align the certificate table to 8 bytes with zero bytes in front of it.
constexpr int kMaxSignaturePadding = 7;

// Reads at exact positions inside the file, noting a read that fails there: a file that
// cannot be read is never taken for one without a payload.
struct TPayloadReader {
    TStream& file;
    bool failed = false;

    // Reads exactly count bytes at pos, none of them at or after limit.
    bool ReadAt(int64_t pos, void* buffer, int32_t count, int64_t limit) {
        if (pos < 0 || pos + count > limit) return false;
        file.SetPosition(pos);
        auto* out = static_cast<uint8_t*>(buffer);
        for (int32_t done = 0; done < count;) {
            const int32_t n = file.Read(out + done, count - done);
            if (n <= 0) return !(failed = true);  // the limit lies inside the file
            done += n;
        }
        return true;
    }

    bool ZeroAt(int64_t pos) {
        uint8_t b = 0xFF;
        return ReadAt(pos, &b, 1, pos + 1) && b == 0;
    }

    // The payload whose trailer stands at trailerPos, when that candidate holds one.
    bool ReadCandidate(int64_t trailerPos, TPayload& result) {
        TTrailer trailer;
        if (!ReadAt(trailerPos, trailer.data(), kTrailerSize, trailerPos + kTrailerSize)) return false;
        const std::optional<int32_t> imageSize = DecodeTrailer(trailer);
        if (!imageSize) return false;

        // The byte at the image's end is skipped; the texts must end at or before the trailer.
        int64_t pos = TextBlockStart(*imageSize);
        TPayloadTexts texts;
        for (std::string& text : texts) {
            uint8_t length = 0;
            if (!ReadAt(pos, &length, 1, trailerPos)) return false;
            ++pos;
            text.resize(length);
            if (length > 0 && !ReadAt(pos, text.data(), length, trailerPos)) return false;
            pos += length;
        }
        uint8_t magic[sizeof kArchiveMagic];
        if (!ReadAt(pos, magic, sizeof magic, trailerPos) || !BeginsWithArchiveMagic(magic, sizeof magic)) return false;
        result.Present = true;
        result.PayloadTexts = std::move(texts);
        result.ArchiveStart = static_cast<int32_t>(pos);
        result.TrailerPos = static_cast<int32_t>(trailerPos);
        return true;
    }
};

void MarkUnreadable(TPayload& result) {
    result.Damaged = true;
    result.Unreadable = true;
}

}  // namespace

TPayload ReadPayload(TStream& stream) {
    TPayload result;
    const int64_t size = stream.Size();
    if (size < 0) {
        MarkUnreadable(result);
        return result;
    }
    // Positions are 32-bit in the layout; a larger file cannot be one of ours.
    if (size > std::numeric_limits<int32_t>::max()) return result;
    result.TrailerPos = static_cast<int32_t>(size - kTrailerSize);
    TPayloadReader file{stream};
    if (file.ReadCandidate(size - kTrailerSize, result)) return result;

    // What lies behind the program image ends at the file's end or at a signature that ends it.
    const TProgramImage image = ReadProgramImage(stream);
    int64_t end = size;
    if (image.Signed() && image.CertificateOffset <= size && image.CertificateOffset + image.CertificateSize == size) {
        end = image.CertificateOffset;
        for (int pad = 0; pad <= kMaxSignaturePadding; ++pad) {
            if (file.ReadCandidate(end - pad - kTrailerSize, result)) return result;
            if (!file.ZeroAt(end - pad - 1)) break;
        }
        for (int pad = 0; pad < kMaxSignaturePadding && end > image.End && file.ZeroAt(end - 1); ++pad) --end;
    }
    if (file.failed)
        MarkUnreadable(result);
    else
        result.Damaged = image.Known() && end != image.End;
    return result;
}

TPayload ReadPayload(const THostPath& fileName) {
    TPayload result;
    try {
        TFileStream file(fileName, kProgramFileMode);
        result = ReadPayload(file);
    } catch (const Exception&) {
        MarkUnreadable(result);
    }
    return result;
}

}  // namespace presetup
