// Reading the payload: trailer first, then the text block it locates.
#include "app/payload.h"

#include <limits>

#include "platform/exceptions.h"
#include "platform/file_stream.h"
#include "platform/stream.h"

namespace presetup {

namespace {

// Reads exactly count bytes at pos, none of them at or after limit.
bool ReadAt(TStream& file, int64_t pos, void* buffer, int32_t count, int64_t limit) {
    if (pos < 0 || pos + count > limit) return false;
    file.SetPosition(pos);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = file.Read(out + done, count - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

TPayload ReadPayload(TStream& file) {
    TPayload result;
    const int64_t size = file.Size();
    // Positions are 32-bit in the layout; a larger file cannot be one of ours.
    if (size < kTrailerSize || size > std::numeric_limits<int32_t>::max()) {
        if (size >= 0 && size <= std::numeric_limits<int32_t>::max())
            result.TrailerPos = static_cast<int32_t>(size - kTrailerSize);
        return result;
    }
    result.TrailerPos = static_cast<int32_t>(size - kTrailerSize);
    uint8_t trailer[kTrailerSize];
    if (!ReadAt(file, result.TrailerPos, trailer, kTrailerSize, size)) return result;
    if (trailer[3] != kTrailerMark) return result;

    const int64_t imageSize = (int64_t{trailer[0]} + 256 * int64_t{trailer[1]}) * 10 + trailer[2];
    // The byte at imageSize is skipped; the texts must end at or before the trailer.
    int64_t pos = imageSize + 1;
    std::array<std::string, kPayloadTextCount> texts;
    for (std::string& text : texts) {
        uint8_t length = 0;
        if (!ReadAt(file, pos, &length, 1, result.TrailerPos)) return result;
        ++pos;
        text.resize(length);
        if (length > 0 && !ReadAt(file, pos, text.data(), length, result.TrailerPos)) return result;
        pos += length;
    }
    result.Present = true;
    result.PayloadTexts = std::move(texts);
    result.ArchiveStart = static_cast<int32_t>(pos);
    return result;
}

TPayload ReadPayload(const THostPath& fileName) {
    try {
        TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
        return ReadPayload(file);
    } catch (const Exception&) {
        return {};
    }
}

} // namespace presetup
