// Any LH5 stream either expands to its expected size (or up to the table's overshoot more: the
// last match is written whole) or ends with the bad-table error.
#include "codecs/codec_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    presetup::fuzz::ExpandProperty(presetup::kMethodLH5, data, size);
    return 0;
}
