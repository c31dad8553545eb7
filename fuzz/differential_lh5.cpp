// The LH5 decoder gives, for any stream (cancelled or not, locked or not), the bytes and the
// outcome that a plain decoder written step by step from the format gives.
#include "fuzz/fuzz_support.h"
#include "tests/shared/reference_lh5.h"

using namespace presetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Expansions out =
        fuzz::ExpandBothWays(kMethodLH5, fuzz::ParseExpandInput(data, size), reference::ReferenceExpandLH5);
    fuzz::Require(out.engine.badTable == out.reference.badTable,
                  "the decoder and the reference agree on the bad-table error");
    fuzz::Require(out.engine.bytes == out.reference.bytes, "the decoder writes what the reference writes");
    return 0;
}
