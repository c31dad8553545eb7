// The LZH encoder writes, for any data, byte for byte the stream of the plain encoder written
// step by step from the format: the same match choices, the same codes.
#include "archive/arkive.h"
#include "fuzz/fuzz_support.h"
#include "platform/stream.h"
#include "tests/shared/reference_lzh.h"

using namespace presetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> source(data, data + size);
    TArkive arkive;
    arkive.CompressMargin = -(static_cast<int32_t>(size) + (1 << 20));  // a test of the codec, not of the limit
    TMemoryStream in(source), out;
    int32_t checksum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(size), 0, kMethodLZH, checksum, pmCompress, false);
    fuzz::Require(out.Bytes() == reference::ReferenceCompressLZH(source), "the encoder writes the reference's stream");
    return 0;
}
