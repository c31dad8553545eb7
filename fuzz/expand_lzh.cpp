// Any LZH stream expands without an exception to its expected size, or up to 59 bytes more
// when it ends inside a match.
#include "codecs/codec_types.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    presetup::fuzz::ExpandProperty(presetup::kMethodLZH, data, size, 59, false);
    return 0;
}
