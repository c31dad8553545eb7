// The LH5 match finder against a brute-force search, and the sliding of its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_io.h"
#include "codecs/lh5_match.h"
#include "platform/stream.h"

namespace presetup {
namespace {

// A finder over a source held in memory, stepped like the encoder steps it.
class FinderRun {
public:
    explicit FinderRun(const std::vector<uint8_t>& source)
        : source_(source),
          run_(dest_, source_, static_cast<int32_t>(source.size()), pmCompress, false, {}),
          finder_(std::make_unique<TLh5MatchFinder>(run_)) {
        finder_->InitDictionary();
        finder_->LoadWindow();
        finder_->MatchPos = 0;
        finder_->MatchLen = 0;
        finder_->InsertPosition();
    }
    TLh5MatchFinder& operator*() { return *finder_; }
    TLh5MatchFinder* operator->() { return finder_.get(); }

private:
    TMemoryStream source_, dest_;
    TCodecRun run_;
    std::unique_ptr<TLh5MatchFinder> finder_;
};

// Longest match of the suffix at Pos among the 8,191 earlier positions still in the tree
// (the step that inserts Pos has just deleted the one 8,192 back), over the text as the
// finder holds it, spaces and all.
int BruteForceLongest(const TLh5MatchFinder& f, long step) {
    const uint8_t* here = f.TextBuf + f.Pos;
    int best = 0;
    for (long d = 1; d <= std::min(step, 8191L); ++d) {
        const uint8_t* there = here - d;
        if (there[0] != here[0]) continue;
        int len = 1;
        while (len < Lh5MaxMatch && there[len] == here[len]) ++len;
        best = std::max(best, len);
        if (best == Lh5MaxMatch) break;
    }
    return best;
}

std::vector<uint8_t> SmallAlphabet(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 7;
    for (auto& b : v) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>('a' + (x >> 16) % 3);
    }
    return v;
}

// A 700-byte period with one byte in 500 changed: long matches whose leaves get replaced,
// so the reuse of the previous match must follow the forwarding links.
std::vector<uint8_t> PeriodicWithFlaws(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i % 700) * 37 % 251);
    for (size_t i = 499; i < n; i += 500) v[i] ^= 0x5A;
    return v;
}

TEST(Lh5Match, ReportsTheLongestMatchAcrossSlides) {
    struct Case {
        std::string name;
        std::vector<uint8_t> source;
    };
    const Case cases[] = {
        {"small alphabet", SmallAlphabet(12000)},
        {"periodic with flaws", PeriodicWithFlaws(12000)},
        {"one byte", std::vector<uint8_t>(12000, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinderRun f(c.source);
        const long size = static_cast<long>(c.source.size());
        long loaded = std::min(size, 8192L);
        for (long step = 0; step < size; ++step) {
            if (step > 0 && f->Pos == 8192) loaded = std::min(size, loaded + 8192);
            ASSERT_EQ(f->Remaining, loaded - step);
            ASSERT_EQ(f->TextBuf[f->Pos], c.source[step]);
            const int expected = std::max(BruteForceLongest(*f, step), 1);
            ASSERT_EQ(f->MatchLen, expected) << "step " << step;
            if (f->MatchLen >= 2) {
                const int distance = f->Pos - f->MatchPos;
                ASSERT_GE(distance, 1) << "step " << step;
                ASSERT_LE(distance, 8191) << "step " << step;
                ASSERT_TRUE(
                    std::equal(f->TextBuf + f->MatchPos, f->TextBuf + f->MatchPos + f->MatchLen, f->TextBuf + f->Pos))
                    << "step " << step;
            }
            f->AdvancePosition();
        }
    }
}

TEST(Lh5Match, TextSlidesAt7936StepsAndEvery8192After) {
    struct Case {
        long size;
        std::vector<long> slides;  // steps after which Pos is back at 8192
    };
    const Case cases[] = {
        {7935, {}},
        {7936, {7936}},  // slides even though the source has ended
        {7936 + 8192 + 5, {7936, 16128}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source(c.size);
        for (long i = 0; i < c.size; ++i) source[i] = static_cast<uint8_t>(i * 13 % 256);
        FinderRun f(source);
        EXPECT_EQ(f->Pos, 8448);
        std::vector<long> slides;
        long loaded = std::min(c.size, 8192L);  // Remaining counts the bytes read into the text
        for (long step = 1; f->Remaining > 0; ++step) {
            f->AdvancePosition();
            if (f->Pos == 8192) {
                slides.push_back(step);
                loaded = std::min(c.size, loaded + 8192);
            }
            ASSERT_EQ(f->Remaining, loaded - step);
            if (step < c.size) {
                ASSERT_EQ(f->TextBuf[f->Pos], source[step]) << step;
            }
        }
        EXPECT_EQ(slides, c.slides) << c.size;
        if (c.slides.empty()) {
            // Past the last source byte the text is spaces up to its end.
            EXPECT_TRUE(std::all_of(f->TextBuf + f->Pos, f->TextBuf + TLh5MatchFinder::kTextSize,
                                    [](uint8_t b) { return b == ' '; }));
        }
    }
}

}  // namespace
}  // namespace presetup
