// The LH5 decoder gives, for any stream (cancelled or not, locked or not), the bytes and the
// outcome that a plain decoder written step by step from the format gives.
#include "archive/arkive.h"
#include "archive/codec_io.h"
#include "archive/errors.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_lh5.h"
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
    bool badTable = false;
    try {
        arkive.RunCodec(dest, source, streamSize, in.expected, kMethodLH5, checksum, pmExpand, in.locked);
    } catch (const ELZHBadDecodeTable&) {
        badTable = true;
    }

    TMemoryStream refSource(in.stream), refDest;
    bool refBadTable = false;
    {
        CodecRun run(refDest, refSource, streamSize, pmExpand, in.locked,
                     CodecSettings{fuzz::CancellingHandler(in.cancelAt), in.key, 0});
        try {
            fuzz::ReferenceExpandLH5(run, in.expected);
            run.Flush();  // as the driver: only after a normal return
        } catch (const ELZHBadDecodeTable&) {
            refBadTable = true;
        }
    }
    fuzz::Require(badTable == refBadTable, "the decoder and the reference agree on the bad-table error");
    fuzz::Require(dest.Bytes() == refDest.Bytes(), "the decoder writes what the reference writes");
    return 0;
}
