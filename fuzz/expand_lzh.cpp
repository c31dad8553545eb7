// Any LZH stream expands without an exception to its expected size, or up to the table's
// overshoot more when it ends inside a match.
#include "codecs/codec_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    presetup::fuzz::ExpandProperty(presetup::kMethodLZH, data, size);
    return 0;
}
