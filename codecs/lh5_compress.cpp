// The LH5 encoder: one-step lazy match choice, tokens buffered per block until the buffer
// fills.
#include <cstdint>
#include <memory>

#include "codecs/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_block.h"
#include "codecs/lh5_match.h"

namespace presetup {

namespace {

// A group (flag byte and up to eight 3-byte matches) takes at most 25 bytes; a group that
// would start at or past this point goes into the next block.
constexpr int kBlockLimit = kLh5TokenBufSize - 24;

// The working storage of one CompressLH5 call.
class TLh5Encoder {
public:
    explicit TLh5Encoder(TCodecRun& run) : finder_(run), writer_(run) {}
    TLh5Encoder(const TLh5Encoder&) = delete;
    TLh5Encoder& operator=(const TLh5Encoder&) = delete;

    void Run();

private:
    void OutputToken(TLh5TokenCursor& at, uint16_t c, uint16_t p);

    TLh5MatchFinder finder_;
    TLh5BlockWriter<kLh5TokenBufSize> writer_;
};

inline void TLh5Encoder::OutputToken(TLh5TokenCursor& at, uint16_t c, uint16_t p) {
    // The block test sits at the start of a group, so a group never straddles two blocks.
    if (at.AtGroupStart() && at.Pos >= kBlockLimit) [[unlikely]] {
        writer_.SendBlock();
        at.Pos = 0;
    }
    writer_.PutToken(at, c, p);
}

void TLh5Encoder::Run() {
    finder_.InitDictionary();
    finder_.LoadWindow();
    if (finder_.Remaining == 0) return;  // an empty source gives no block at all

    finder_.MatchPos = 0;
    finder_.MatchLen = 0;
    finder_.InsertPosition();
    TLh5TokenCursor at;
    while (finder_.Remaining > 0) {
        // One-step lazy choice: the match found here is sent only if the next position's
        // match is not longer; on a tie the earlier match wins.
        const int lastLen = finder_.MatchLen;
        const int lastPos = finder_.MatchPos;
        finder_.AdvancePosition();
        if (finder_.MatchLen > finder_.Remaining) finder_.MatchLen = static_cast<uint16_t>(finder_.Remaining);
        if (finder_.MatchLen > lastLen || lastLen < Lh5MinMatch) {
            OutputToken(at, finder_.TextBuf[finder_.Pos - 1], 0);
        } else {
            OutputToken(at, static_cast<uint16_t>(lastLen + Lh5LengthSymbolBase),
                        static_cast<uint16_t>((finder_.Pos - lastPos - 2) & (Lh5DictSize - 1)));
            finder_.Advance(lastLen - 1);
            if (finder_.MatchLen > finder_.Remaining) finder_.MatchLen = static_cast<uint16_t>(finder_.Remaining);
        }
    }
    writer_.SendBlock();
    writer_.Finish();
}

}  // namespace

void CompressLH5(TCodecRun& run) {
    const auto encoder = std::make_unique<TLh5Encoder>(run);
    encoder->Run();
}

}  // namespace presetup
