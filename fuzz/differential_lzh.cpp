// The LZH decoder gives, for any stream (cancelled or not, locked or not), the bytes that a
// plain decoder written step by step from the format gives.
#include "fuzz/fuzz_support.h"
#include "tests/shared/reference_lzh.h"

using namespace presetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool comparable = false;
    const fuzz::Expansions out = fuzz::ExpandBothWays(
        kMethodLZH, fuzz::ParseExpandInput(data, size),
        [&](TCodecRun& run, int32_t expected) { comparable = reference::ReferenceExpandLZH(run, expected); });
    if (comparable) fuzz::Require(out.engine.bytes == out.reference.bytes, "the decoder agrees with the reference");
    return 0;
}
