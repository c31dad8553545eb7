// The LH5 encoder that chooses by cost writes, for any data, a stream in the encoder's one
// form that the plain reader written step by step from the format decodes to the data.
#include "archive/arkive.h"
#include "fuzz/fuzz_support.h"
#include "platform/stream.h"
#include "tests/shared/reference_lh5.h"

using namespace presetup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> source(data, data + size);
    TArkive arkive;
    arkive.CompressMargin = -(static_cast<int32_t>(size) + (1 << 20));  // a test of the codec, not of the limit
    arkive.CompressBest = true;
    TMemoryStream in(source), out;
    int32_t checksum = 0;
    arkive.RunCodec(out, in, static_cast<int32_t>(size), 0, kMethodLH5, checksum, pmCompress, false);
    const reference::Lh5Parse parsed = reference::ReferenceParseLH5(out.Bytes(), size);
    fuzz::Require(parsed.problem.empty(), "the stream is in the encoder's one form");
    fuzz::Require(parsed.bytes == source, "the reference reader decodes the data");
    return 0;
}
