// The LH5 encoder that chooses its parse by cost. The input goes in segments of 256 KB, each
// parsed with all its matches known: a greedy parse gives the first model, two cheapest parses
// of the whole segment refine it, block ends are chosen on the result, and each block is then
// parsed again with the model of its own last parse for as long as its exact size shrinks. A
// second round chooses the ends again on those blocks' steps and parses again; the smaller
// round is sent.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "codecs/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_block.h"
#include "codecs/lh5_match_tree.h"
#include "codecs/lh5_parse.h"

namespace presetup {

namespace {

constexpr int kSegmentSize = 1 << 18;
constexpr int kHistory = Lh5DictSize;
constexpr int kTextSize = kHistory + kSegmentSize + Lh5MaxMatch;
// Cheapest parses of a whole segment before its blocks are chosen, and at most of each block.
constexpr int kSegmentPasses = 2;
constexpr int kBlockPasses = 4;
// Rounds of block ends and block parses; the smallest is sent.
constexpr int kRounds = 2;

class TLh5BestEncoder {
public:
    explicit TLh5BestEncoder(TCodecRun& run) : run_(run), writer_(run), text_(kTextSize + 8) {}
    TLh5BestEncoder(const TLh5BestEncoder&) = delete;
    TLh5BestEncoder& operator=(const TLh5BestEncoder&) = delete;

    void Run();

private:
    // Reads until the text is full or the input ends.
    void Fill();
    void EncodeSegment(int n);
    // The n steps, whose bytes start at text, into the writer's block; returns the end of their
    // bytes.
    const uint8_t* LoadTokens(const TLh5Step* steps, size_t n, const uint8_t* text);
    // The steps into the writer's block, as LoadTokens; returns its exact bits.
    int64_t LoadBlock(const std::vector<TLh5Step>& steps, const uint8_t* text) {
        LoadTokens(steps.data(), steps.size(), text);
        return writer_.BlockBits();
    }
    TLh5CostModel ModelOf(const std::vector<TLh5Step>& steps, const uint8_t* text);
    // A segment's blocks and the steps of each, parsed again for as long as they shrink.
    struct TRound {
        std::vector<TLh5Step> Steps;
        std::vector<size_t> Ends;  // step counts at which blocks end
        int64_t Bits = 0;
    };
    // Finds block ends on the steps of a segment and parses each block again into out.
    void RefineBlocks(const std::vector<TLh5Step>& steps, const uint8_t* segment, TRound& out);

    TCodecRun& run_;
    TLh5BlockWriter<kLh5LargeTokenBufSize> writer_;
    TLh5MatchTree tree_;
    TLh5Parser parser_;
    std::vector<uint8_t> text_;  // kHistory bytes before the segment, the segment, its lookahead
    int filled_ = kHistory;      // bytes of text_ in use
    int32_t base_ = -kHistory;   // the stream position of text_[0]
    bool exhausted_ = false;
    std::vector<TLh5Step> steps_;
    std::vector<TLh5Step> trial_;
    std::vector<TLh5Step> best_;
    std::vector<size_t> starts_;
    TRound rounds_[kRounds];
};

void TLh5BestEncoder::Fill() {
    // Bytes already buffered are taken a run at a time; every other read goes through
    // GetInputByte, so refills, progress events and cancels happen as with single reads.
    while (filled_ < kTextSize && !exhausted_) {
        if (const int32_t buffered = run_.InputBuffered(); buffered > 0) {
            const int n = std::min(buffered, kTextSize - filled_);
            std::memcpy(text_.data() + filled_, run_.TakeInput(n), static_cast<size_t>(n));
            filled_ += n;
            continue;
        }
        const uint8_t b = run_.GetInputByte();
        if (run_.InputExhausted()) {
            exhausted_ = true;
        } else {
            text_[static_cast<size_t>(filled_++)] = b;
        }
    }
}

TLh5CostModel TLh5BestEncoder::ModelOf(const std::vector<TLh5Step>& steps, const uint8_t* text) {
    TLh5Counts counts;
    counts.Add(steps.data(), steps.size(), text);
    TLh5CostModel model;
    model.FromCounts(counts);
    return model;
}

const uint8_t* TLh5BestEncoder::LoadTokens(const TLh5Step* steps, size_t n, const uint8_t* text) {
    writer_.ClearCounts();
    TLh5TokenCursor at;
    for (const TLh5Step s : std::span(steps, n)) {
        if (s.Length == 1) {
            writer_.PutToken(at, *text, 0);
        } else {
            writer_.PutToken(at, s.Length + unsigned{Lh5LengthSymbolBase}, static_cast<uint16_t>(s.Distance - 1));
        }
        text += s.Length;
    }
    return text;
}

void TLh5BestEncoder::EncodeSegment(int n) {
    const uint8_t* const segment = text_.data() + kHistory;
    tree_.SetText(text_.data(), base_);
    parser_.CollectMatches(tree_, base_ + kHistory, n, filled_ - kHistory);

    steps_.clear();
    parser_.ParseGreedy(0, n, steps_);
    for (int pass = 0; pass < kSegmentPasses; ++pass) {
        const TLh5CostModel model = ModelOf(steps_, segment);
        steps_.clear();
        parser_.ParseOptimal(segment, 0, n, model, steps_);
    }

    // Ends found on the refined steps of a round fit them better than those of the segment's
    // parse: each round after the first starts from the last one's blocks.
    RefineBlocks(steps_, segment, rounds_[0]);
    int pick = 0;
    for (int round = 1; round < kRounds; ++round) {
        RefineBlocks(rounds_[round - 1].Steps, segment, rounds_[round]);
        if (rounds_[round].Bits < rounds_[pick].Bits) pick = round;
    }
    const TRound& sent = rounds_[pick];
    size_t from = 0;
    const uint8_t* text = segment;
    for (const size_t to : sent.Ends) {
        text = LoadTokens(sent.Steps.data() + from, to - from, text);
        writer_.SendBlock();
        from = to;
    }
}

void TLh5BestEncoder::RefineBlocks(const std::vector<TLh5Step>& steps, const uint8_t* segment, TRound& out) {
    out.Steps.clear();
    out.Ends.clear();
    out.Bits = 0;
    starts_.resize(steps.size() + 1);  // where each step begins, and the end
    for (size_t k = 0; k < steps.size(); ++k) starts_[k + 1] = starts_[k] + steps[k].Length;
    const auto exactBits = [&](const TLh5Counts& c) { return writer_.BlockBitsOf(c.Symbol, c.Slot); };
    size_t from = 0;
    for (const size_t to : SplitBlocks(steps, segment, exactBits)) {
        const auto begin = static_cast<int>(starts_[from]);
        const auto end = static_cast<int>(starts_[to]);
        best_.assign(steps.begin() + static_cast<std::ptrdiff_t>(from),
                     steps.begin() + static_cast<std::ptrdiff_t>(to));
        const uint8_t* const text = segment + begin;
        int64_t bestBits = LoadBlock(best_, text);
        for (int pass = 0; pass < kBlockPasses; ++pass) {
            trial_.clear();
            parser_.ParseOptimal(segment, begin, end, ModelOf(best_, text), trial_);
            if (trial_.size() > 65535) break;
            const int64_t bits = LoadBlock(trial_, text);
            if (bits >= bestBits) break;
            bestBits = bits;
            best_.swap(trial_);
        }
        out.Steps.insert(out.Steps.end(), best_.begin(), best_.end());
        out.Ends.push_back(out.Steps.size());
        out.Bits += bestBits;
        from = to;
    }
}

void TLh5BestEncoder::Run() {
    for (;;) {
        Fill();
        const int n = std::min(kSegmentSize, filled_ - kHistory);
        if (n == 0) break;
        EncodeSegment(n);
        // The last kHistory bytes of the segment stay as the next one's window.
        std::memmove(text_.data(), text_.data() + n, static_cast<size_t>(filled_ - n));
        filled_ -= n;
        base_ += n;
    }
    writer_.Finish();
}

}  // namespace

void CompressLH5Best(TCodecRun& run) {
    const auto encoder = std::make_unique<TLh5BestEncoder>(run);
    encoder->Run();
}

}  // namespace presetup
