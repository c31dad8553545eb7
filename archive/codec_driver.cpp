// RunCodec: one codec run through the dispatch table, inside its run guard.
#include <new>

#include "archive/arkive.h"
#include "codecs/codec_io.h"
#include "codecs/codec_table.h"
#include "platform/exceptions.h"

namespace presetup {

int32_t TArkive::RunCodec(TStream& Dest, TStream& Source, int32_t SourceSize, int32_t DestSize, int Method,
                          int32_t& Checksum, TCProcessMode Mode, bool Unscramble) {
    const TCodecSettings settings{OnShowProgress, Key, CompressMargin};
    TCodecRun run(Dest, Source, SourceSize, Mode, Unscramble, settings);
    const TCodecEntry& codec = CodecFor(Method);
    try {
        if (Mode == pmCompress) {
            const CompressRoutine compress = CompressBest && codec.CompressBest ? codec.CompressBest : codec.Compress;
            if (compress) compress(run);
        } else {
            if (codec.Expand) codec.Expand(run, DestSize);
        }
    } catch (const std::bad_alloc&) {
        throw MakeOutOfMemory();
    }
    run.Flush();
    InputOverrun = run.InputOverrun();
    Checksum = Mode == pmCompress ? run.InputChecksum() : run.OutputChecksum();
    return run.OutputCount();
}

}  // namespace presetup
