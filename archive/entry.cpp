// Expanding and verifying one entry.
#include <algorithm>
#include <vector>

#include "archive/arkive.h"
#include "codecs/codec_io.h"
#include "codecs/codec_table.h"
#include "archive/errors.h"
#include "platform/file_services.h"
#include "platform/stream.h"

namespace presetup {

namespace {

// A stored entry's copy, summed on the way: it raises EBadStoredData unless the data have the
// original size and the checksum (plain, or with the key added as a locked entry may carry it).
void CopyStored(TStream& Dest, TStream& Source, int32_t CompressedSize, int32_t OriginalSize, int32_t Checksum,
                int32_t Lock, int32_t Key) {
    const uint32_t sum = SumOfStream(Source, CompressedSize, &Dest);
    const bool sumMatches = static_cast<int32_t>(sum) == Checksum ||
                            (Lock > 0 && static_cast<int32_t>(sum + static_cast<uint32_t>(Key)) == Checksum);
    if (std::max(CompressedSize, 0) != OriginalSize || !sumMatches) throw EBadStoredData();
}

}  // namespace

uint32_t SumOfStream(TStream& source, int64_t count, TStream* dest) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(count, 0, 64 * 1024)));
    uint32_t sum = 0;
    for (int64_t left = count; left > 0;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        source.ReadBuffer(buffer.data(), n);
        sum += ByteSum(buffer.data(), static_cast<size_t>(n));
        if (dest) dest->WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return sum;
}

void TArkive::ExpandEntry(TStream& Dest, TStream& Source, int32_t CompressedSize, int32_t OriginalSize,
                          int32_t Checksum, uint8_t Method, const std::string& Id, int32_t Lock) {
    if (Method != kMethodNON && Lock > 0 && Key == 0) throw EInvalidKey();

    int32_t sum = 0;
    const uint32_t started = GetTickCount();
    ElapsedTime = static_cast<int32_t>(started);
    if (Method == kMethodNON) {
        if (VerifyStored) {
            CopyStored(Dest, Source, CompressedSize, OriginalSize, Checksum, Lock, Key);
        } else if (CompressedSize > 0) {
            Dest.CopyFrom(Source, CompressedSize);
        }
    } else if (Method == kMethodCUS) {
        if (OnExpand) OnExpand(Dest, Source, CompressedSize, OriginalSize, Id, sum);
    } else if (CodecFor(Method).Expand) {
        const int64_t dataEnd = Source.Position() + (CompressedSize > 0 ? CompressedSize : 0);
        try {
            RunCodec(Dest, Source, CompressedSize, OriginalSize, Method, sum, pmExpand, Lock == 2);
        } catch (const ELZHBadDecodeTable&) {
            if (Lock > 0) throw EInvalidKey();
            throw;
        }
        // A decoder that has produced its bytes may leave input unread; the next entry
        // header starts only after all of this entry's data.
        if (Source.Position() < dataEnd) Source.Seek(dataEnd, SeekOrigin::soBeginning);
    } else {
        // A number no codec of this build expands: the header is damaged (or from a writer
        // with methods this reader lacks). Nothing of the data is read or written.
        throw EUnrecognizedCompressionMethod(MethodText(Method));
    }
    ElapsedTime = static_cast<int32_t>(GetTickCount() - started);

    if (Method == kMethodNON) return;
    if (sum == Checksum) return;
    if (Lock > 0) {
        if (static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(Key)) == Checksum) return;
        throw EInvalidKey();
    }
    throw EBadChecksum();
}

}  // namespace presetup
