// Any RLE stream expands without an exception; its size is bounded only by its input.
#include "codecs/codec_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    presetup::fuzz::ExpandProperty(presetup::kMethodRLE, data, size);
    return 0;
}
