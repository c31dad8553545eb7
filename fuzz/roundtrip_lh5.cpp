// LH5: compressing any data and expanding the result gives the data back.
#include "codecs/codec_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    presetup::fuzz::RoundTripProperty(presetup::kMethodLH5, data, size);
    return 0;
}
