// The LZH decoder gives, for any stream (cancelled or not, locked or not), the bytes that a
// plain decoder written step by step from the format gives.
#include "archive/arkive.h"
#include "archive/codec_io.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_lzh.h"
#include "platform/stream.h"

using namespace presetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExpandInput in = fuzz::ParseExpandInput(data, size);
    const auto streamSize = static_cast<int32_t>(in.stream.size());

    TArkive arkive;
    arkive.Key = in.key;
    arkive.OnShowProgress = fuzz::CancellingHandler(in.cancelAt);
    TMemoryStream source(in.stream), dest;
    int32_t checksum = 0;
    arkive.RunCodec(dest, source, streamSize, in.expected, kMethodLZH, checksum, pmExpand, in.locked);

    TMemoryStream refSource(in.stream), refDest;
    bool comparable = false;
    {
        CodecRun run(refDest, refSource, streamSize, pmExpand, in.locked,
                     CodecSettings{fuzz::CancellingHandler(in.cancelAt), in.key, 0});
        comparable = fuzz::ReferenceExpandLZH(run, in.expected);
        run.Flush();
    }
    if (comparable) fuzz::Require(dest.Bytes() == refDest.Bytes(), "the decoder agrees with the reference");
    return 0;
}
