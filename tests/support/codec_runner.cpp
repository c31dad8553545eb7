#include "tests/support/codec_runner.h"

#include "archive/arkive.h"
#include "platform/stream.h"

namespace presetup::test {

CodecOutput ExpandWith(int method, const std::vector<uint8_t>& stream, int32_t expectedSize) {
    TArkive arkive;
    TMemoryStream source(stream), dest;
    CodecOutput out;
    arkive.RunCodec(dest, source, static_cast<int32_t>(stream.size()), expectedSize, method, out.checksum, pmExpand,
                    false);
    out.bytes = dest.Bytes();
    return out;
}

CodecOutput CompressWith(int method, const std::vector<uint8_t>& input, bool best) {
    TArkive arkive;
    arkive.CompressBest = best;
    // A negative margin lifts the output limit above the source size: a test of the codec,
    // not of the limit.
    arkive.CompressMargin = -(static_cast<int32_t>(input.size()) + (1 << 20));
    TMemoryStream source(input), dest;
    CodecOutput out;
    arkive.RunCodec(dest, source, static_cast<int32_t>(input.size()), 0, method, out.checksum, pmCompress, false);
    out.bytes = dest.Bytes();
    return out;
}

}  // namespace presetup::test
