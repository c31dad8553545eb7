// Expanding and verifying one entry.
#include "archive/arkive.h"
#include "archive/errors.h"
#include "platform/file_services.h"
#include "platform/stream.h"

namespace presetup {

void TArkive::ExpandEntry(TStream& Dest, TStream& Source, int32_t CompressedSize, int32_t OriginalSize,
                          int32_t Checksum, uint8_t Method, const std::string& Id, int32_t Lock) {
    if (Method != kMethodNON && Lock > 0 && Key == 0) throw EInvalidKey();

    int32_t sum = 0;
    const uint32_t started = GetTickCount();
    ElapsedTime = static_cast<int32_t>(started);
    switch (Method) {
    case kMethodNON:
        if (CompressedSize > 0) Dest.CopyFrom(Source, CompressedSize);
        break;
    case kMethodRLE:
    case kMethodLZH:
    case kMethodLH5: {
        // Taken before decoding moves the stream; a negative size counts as no data.
        const int64_t dataEnd = Source.Position() + (CompressedSize > 0 ? CompressedSize : 0);
        try {
            RunCodec(Dest, Source, CompressedSize, OriginalSize, Method, sum, pmExpand, Lock == 2);
        } catch (const ELZHBadDecodeTable&) {
            // A wrong key turns scrambled input into noise, which can first show up as an
            // impossible decode table, so a locked entry reports the key instead.
            if (Lock > 0) throw EInvalidKey();
            throw;
        }
        // A decoder that has produced its bytes may leave input unread; the next entry
        // header starts only after all of this entry's data.
        if (Source.Position() < dataEnd) Source.Seek(dataEnd, SeekOrigin::soBeginning);
        break;
    }
    case kMethodCUS:
        if (OnExpand) OnExpand(Dest, Source, CompressedSize, OriginalSize, Id, sum);
        break;
    default: break;
    }
    ElapsedTime = static_cast<int32_t>(GetTickCount() - started);

    // Entries of this method are copied without a sum, so there is nothing to compare.
    if (Method == kMethodNON) return;
    if (sum == Checksum) return;
    if (Lock > 0) {
        // A locked entry may also carry its checksum with the key added, modulo 2^32: a sum of
        // 1000 with key 5 matches 1005. Any other value is reported as a wrong key rather than
        // damaged data.
        if (static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(Key)) == Checksum) return;
        throw EInvalidKey();
    }
    throw EBadChecksum();
}

}  // namespace presetup
