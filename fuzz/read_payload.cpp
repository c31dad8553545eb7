// Whatever a program file holds, the payload reader reads only inside it and reports either
// no payload or a payload whose parts lie where the trailer and the text lengths put them.
#include <algorithm>

#include "app/payload.h"
#include "archive/arkive.h"
#include "fuzz/fuzz_support.h"
#include "platform/stream.h"

using namespace presetup;

namespace {

// A memory file that treats any read reaching past its end as a fault of the reader.
class BoundedFile : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int32_t Read(void* buffer, int32_t count) override {
        fuzz::Require(count >= 0 && Position() + count <= Size(), "reads stay inside the file");
        return TMemoryStream::Read(buffer, count);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    BoundedFile file(bytes);
    const TPayload payload = ReadPayload(file);
    const auto n = static_cast<int64_t>(size);
    if (!payload.Present) {
        if (n >= kTrailerSize)
            fuzz::Require(payload.TrailerPos == n - kTrailerSize, "without a payload, the last four bytes");
        for (const std::string& text : payload.PayloadTexts) fuzz::Require(text.empty(), "no payload, no texts");
        return 0;
    }
    // The last four bytes, or four before a signature that ends the file.
    const int64_t t = payload.TrailerPos;
    fuzz::Require(t >= 0 && t + kTrailerSize <= n && bytes[static_cast<size_t>(t) + 3] == kTrailerMark,
                  "a payload needs the trailer's mark");
    fuzz::Require(t + kTrailerSize == n || (bytes[0] == 'M' && bytes[1] == 'Z'),
                  "only a PE's signature comes behind the trailer");
    fuzz::Require(std::equal(kArchiveMagic, kArchiveMagic + sizeof kArchiveMagic, bytes.begin() + payload.ArchiveStart),
                  "the archive starts with its magic");
    // The trailer's arithmetic written out, not taken from the format module it checks.
    const auto at = static_cast<size_t>(t);
    int64_t pos = (bytes[at] + 256 * int64_t{bytes[at + 1]}) * 10 + bytes[at + 2] + 1;
    for (const std::string& text : payload.PayloadTexts) {
        fuzz::Require(pos < payload.TrailerPos && bytes[pos] == text.size(), "each text has its length byte");
        fuzz::Require(std::equal(text.begin(), text.end(), bytes.begin() + pos + 1,
                                 [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; }),
                      "each text is its bytes");
        pos += 1 + static_cast<int64_t>(text.size());
    }
    fuzz::Require(payload.ArchiveStart == pos && pos <= payload.TrailerPos, "the archive follows the texts");
    return 0;
}
