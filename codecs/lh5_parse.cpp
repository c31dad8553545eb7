// Cost model, greedy and cheapest parses, block ends.
#include "codecs/lh5_parse.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

#include "codecs/lh5_block.h"
#include "platform/requires.h"

namespace presetup {

namespace {

constexpr int kMaxBlockSteps = 65535;
// Block ends are tried at multiples of this many steps, the kExactCuts best by estimate priced
// exactly.
constexpr size_t kSplitStep = 128;
constexpr size_t kExactCuts = 4;
// Steps by which an end moves first when it is moved by less than a cut.
constexpr size_t kFineStep = 32;

// log2 of x (a normal number above 0) from additions, multiplications and divisions alone,
// which IEEE arithmetic rounds the same everywhere: the C libraries' log2 may differ in the
// last bit between hosts, and a cost that differs changes the parse, so the streams would
// differ with the host. x = m 2^e with m in [1/sqrt 2, sqrt 2); ln m = 2 atanh z for
// z = (m - 1) / (m + 1), |z| < 0.172, whose series to z^13 is exact to about 1e-12.
double Log2(double x) {
    const auto bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0xFFFFFFFFFFFFFu) | 0x3FF0000000000000u);  // [1, 2)
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double z = (m - 1) / (m + 1);
    const double z2 = z * z;
    const double lnM =
        z * (2 + z2 * (2.0 / 3 + z2 * (2.0 / 5 + z2 * (2.0 / 7 + z2 * (2.0 / 9 + z2 * (2.0 / 11 + z2 * (2.0 / 13)))))));
    return e + lnM * 1.4426950408889634;  // 1 / ln 2
}

int SlotOfDistance(int distance) { return Lh5SlotOf(static_cast<uint16_t>(distance - 1)); }

double FLogF(uint32_t f) { return f * Log2(static_cast<double>(f)); }

// Sum of f * log2(f) over the counts, and their total; fLogF holds f * log2(f) for the counts
// below its size.
double SumFLogF(const uint32_t* f, int n, std::span<const double> fLogF, uint32_t& total) {
    double sum = 0;
    total = 0;
    for (int i = 0; i < n; ++i) {
        if (f[i] == 0) continue;
        total += f[i];
        sum += f[i] < fLogF.size() ? fLogF[f[i]] : FLogF(f[i]);
    }
    return sum;
}

// Bits of one code over counts f: the entropy of the counts, and per symbol used 4 bits of
// length list and 0.72, (used - 1) / (2 ln 2) in all, by which the entropy of a sample errs low.
double CodeBits(const uint32_t* f, int n, std::span<const double> fLogF) {
    uint32_t total = 0;
    const double sum = SumFLogF(f, n, fLogF, total);
    int used = 0;
    for (int i = 0; i < n; ++i) used += f[i] != 0;
    if (used < 2) return 20;  // the single-code form
    return total * Log2(static_cast<double>(total)) - sum + 4.72 * used;
}

// Bits a block of these counts takes, estimated: the codes' entropy and the code-length lists,
// for counts too many for one block. The distances' extra bits are left out: they do not
// depend on where blocks end. fLogF: f * log2(f) for the counts below its size, found faster
// than computed, and the same.
double EstimateBlockBits(const TLh5Counts& counts, std::span<const double> fLogF) {
    // The token count, the pre-code's lengths and the three length-list counts.
    constexpr double kFixedBits = 16 + 19 * 3 + 9 + 5 + 4;
    return kFixedBits + CodeBits(counts.Symbol, Lh5NumSymbols, fLogF) + CodeBits(counts.Slot, Lh5NumDistSlots, fLogF);
}

void FillCosts(const uint32_t* f, int n, float* cost) {
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += f[i];
    // A symbol not counted costs as if it had been seen half a time.
    const double logTotal = Log2(static_cast<double>(total) + 1);
    for (int i = 0; i < n; ++i) {
        const double share = f[i] == 0 ? 0.5 : static_cast<double>(f[i]);
        cost[i] = static_cast<float>(std::max(logTotal - Log2(share), 1.0));
    }
}

// The counts of the steps that hi counts and lo does not. REQUIRES: lo counts a start of hi's steps.
TLh5Counts Difference(const TLh5Counts& hi, const TLh5Counts& lo) {
    TLh5Counts c;
    for (int i = 0; i < Lh5NumSymbols; ++i) c.Symbol[i] = hi.Symbol[i] - lo.Symbol[i];
    for (int j = 0; j < Lh5NumDistSlots; ++j) c.Slot[j] = hi.Slot[j] - lo.Slot[j];
    return c;
}

}  // namespace

void TLh5Counts::Clear() {
    std::fill(std::begin(Symbol), std::end(Symbol), 0u);
    std::fill(std::begin(Slot), std::end(Slot), 0u);
}

void TLh5Counts::Add(const TLh5Step* steps, size_t n, const uint8_t* text) {
    for (size_t k = 0; k < n; ++k) {
        const TLh5Step s = steps[k];
        if (s.Length == 1) {
            ++Symbol[*text];
        } else {
            ++Symbol[s.Length + Lh5LengthSymbolBase];
            ++Slot[SlotOfDistance(s.Distance)];
        }
        text += s.Length;
    }
}

void TLh5CostModel::FromCounts(const TLh5Counts& counts) {
    FillCosts(counts.Symbol, Lh5NumSymbols, Symbol);
    FillCosts(counts.Slot, Lh5NumDistSlots, Slot);
    for (int j = 0; j < Lh5NumDistSlots; ++j) Slot[j] += static_cast<float>(Lh5ExtraBits(j));
}

void TLh5Parser::CollectMatches(TLh5MatchTree& tree, int32_t first, int n, int available) {
    PRESETUP_REQUIRES(available >= n);
    matches_.clear();
    start_.assign(static_cast<size_t>(n) + 1, 0);
    TLh5Match found[TLh5MatchTree::kMaxMatches];
    for (int i = 0; i < n;) {
        const int limit = std::min(Lh5MaxMatch, available - i);
        if (limit < Lh5MinMatch) {
            start_[static_cast<size_t>(++i)] = static_cast<uint32_t>(matches_.size());
            continue;
        }
        const int count = tree.Find(first + i, limit, found);
        const int longest = count > 0 ? MatchLength(found[count - 1]) : 0;
        if (longest >= kNiceLength) {
            matches_.push_back(found[count - 1]);
            start_[static_cast<size_t>(++i)] = static_cast<uint32_t>(matches_.size());
            const int end = std::min(n, i - 1 + longest);
            for (; i < end; ++i) {
                if (available - i >= Lh5MinMatch) tree.Skip(first + i, std::min(Lh5MaxMatch, available - i));
                start_[static_cast<size_t>(i) + 1] = static_cast<uint32_t>(matches_.size());
            }
            continue;
        }
        // The longest matches only where there are very many: this bounds the memory.
        const int kept = std::min(count, kMaxKept);
        matches_.insert(matches_.end(), found + (count - kept), found + count);
        start_[static_cast<size_t>(++i)] = static_cast<uint32_t>(matches_.size());
    }
}

void TLh5Parser::ParseGreedy(int begin, int end, std::vector<TLh5Step>& out) const {
    for (int i = begin; i < end;) {
        const uint32_t s = start_[static_cast<size_t>(i)];
        const uint32_t e = start_[static_cast<size_t>(i) + 1];
        const int length = s == e ? 0 : std::min(MatchLength(matches_[e - 1]), end - i);
        if (length >= Lh5MinMatch) {
            out.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(MatchDistance(matches_[e - 1]))});
            i += length;
        } else {
            out.push_back({1, 0});
            ++i;
        }
    }
}

void TLh5Parser::ParseOptimal(const uint8_t* text, int begin, int end, const TLh5CostModel& model,
                              std::vector<TLh5Step>& out) {
    const int n = end - begin;
    cost_.assign(static_cast<size_t>(n) + 1, std::numeric_limits<float>::infinity());
    last_.resize(static_cast<size_t>(n) + 1);
    cost_[0] = 0;
    float* const cost = cost_.data();
    TLh5Step* const last = last_.data();
    const float* const lengthCost = model.Symbol + Lh5LengthSymbolBase;  // by match length
    for (int i = 0; i < n; ++i) {
        const float here = cost[i];
        const float literal = here + model.Symbol[text[begin + i]];
        if (literal < cost[i + 1]) {
            cost[i + 1] = literal;
            last[i + 1] = {1, 0};
        }
        const uint32_t s = start_[static_cast<size_t>(begin + i)];
        const uint32_t e = start_[static_cast<size_t>(begin + i) + 1];
        int shorter = Lh5MinMatch - 1;
        for (uint32_t k = s; k < e && shorter < n - i; ++k) {
            const int length = std::min(MatchLength(matches_[k]), n - i);
            const int distance = MatchDistance(matches_[k]);
            const float base = here + model.Slot[SlotOfDistance(distance)];
            for (int l = shorter + 1; l <= length; ++l) {
                const float c = base + lengthCost[l];
                if (c < cost[i + l]) {
                    cost[i + l] = c;
                    last[i + l] = {static_cast<uint16_t>(l), static_cast<uint16_t>(distance)};
                }
            }
            shorter = length;
        }
    }
    // The steps from the end back, then in order.
    const size_t first = out.size();
    for (int i = n; i > 0; i -= last[i].Length) out.push_back(last[i]);
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

std::vector<size_t> SplitBlocks(const std::vector<TLh5Step>& steps, const uint8_t* text,
                                const TLh5BlockBits& exactBits) {
    PRESETUP_REQUIRES(!steps.empty());
    // Counts at every candidate end: prefix[k] counts the steps before k * kSplitStep.
    const size_t cuts = (steps.size() + kSplitStep - 1) / kSplitStep;
    std::vector<TLh5Counts> prefix(cuts + 1);
    std::vector<size_t> byteAt(cuts + 1);  // where the step k * kSplitStep begins in text
    for (size_t k = 0; k < cuts; ++k) {
        prefix[k + 1] = prefix[k];
        const size_t from = k * kSplitStep;
        const size_t to = std::min(steps.size(), from + kSplitStep);
        prefix[k + 1].Add(steps.data() + from, to - from, text + byteAt[k]);
        byteAt[k + 1] = byteAt[k];
        for (size_t i = from; i < to; ++i) byteAt[k + 1] += steps[i].Length;
    }
    auto countsOf = [&prefix](size_t lo, size_t hi) { return Difference(prefix[hi], prefix[lo]); };
    // Every count of a block fits; a range too long for one is estimated with the larger ones
    // computed.
    std::vector<double> fLogF(std::min(steps.size(), size_t{kMaxBlockSteps}) + 1);
    for (size_t f = 0; f < fLogF.size(); ++f) fLogF[f] = FLogF(static_cast<uint32_t>(f));
    auto endOf = [&steps](size_t k) { return std::min(steps.size(), k * kSplitStep); };
    auto stepsIn = [&endOf](size_t lo, size_t hi) { return endOf(hi) - endOf(lo); };
    // The cut of lo .. hi with both sides of at most kMaxBlockSteps that costs least, among those
    // the estimate finds best, priced exactly, each side with its own tables; it replaces cut
    // and lowers best only when cheaper than best. Returns the exact bits of its sides.
    std::vector<std::pair<double, size_t>> candidates;  // estimated bits of a cut, and the cut
    auto cheapestCut = [&](size_t lo, size_t hi, int64_t& best, size_t& cut) {
        candidates.clear();
        for (size_t k = lo + 1; k < hi; ++k) {
            if (stepsIn(lo, k) > kMaxBlockSteps || stepsIn(k, hi) > kMaxBlockSteps) continue;
            candidates.push_back(
                {EstimateBlockBits(countsOf(lo, k), fLogF) + EstimateBlockBits(countsOf(k, hi), fLogF), k});
        }
        const size_t tried = std::min(candidates.size(), kExactCuts);
        std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(tried),
                          candidates.end());
        std::pair<int64_t, int64_t> sides{-1, -1};
        for (size_t c = 0; c < tried; ++c) {
            const size_t k = candidates[c].second;
            const int64_t l = exactBits(countsOf(lo, k));
            const int64_t r = exactBits(countsOf(k, hi));
            if (l + r < best) {
                best = l + r;
                cut = k;
                sides = {l, r};
            }
        }
        return sides;
    };

    // Halves a range at its best cut while that pays, left to right: ends come out in order.
    // A range keeps the exact bits found for it as a half, or -1 where none were.
    struct TRange {
        size_t Lo;
        size_t Hi;
        int64_t Bits;
    };
    std::vector<size_t> ends;
    std::vector<TRange> todo{{0, cuts, -1}};
    while (!todo.empty()) {
        const auto [lo, hi, known] = todo.back();
        todo.pop_back();
        const bool mustCut = stepsIn(lo, hi) > kMaxBlockSteps;
        size_t cut = 0;
        int64_t left = -1;
        int64_t right = -1;
        if (mustCut) {
            // A range too long for one block is cut in its middle half: where no cut pays, the
            // estimate would peel off small blocks, each with a header of its own.
            double best = std::numeric_limits<double>::infinity();
            const size_t quarter = (hi - lo) / 4;
            for (size_t k = lo + 1 + quarter; k < hi - quarter; ++k) {
                const double split =
                    EstimateBlockBits(countsOf(lo, k), fLogF) + EstimateBlockBits(countsOf(k, hi), fLogF);
                if (split < best) {
                    best = split;
                    cut = k;
                }
            }
        } else {
            int64_t best = known >= 0 ? known : exactBits(countsOf(lo, hi));
            std::tie(left, right) = cheapestCut(lo, hi, best, cut);
        }
        if (cut == 0) {
            ends.push_back(endOf(hi));
        } else {
            todo.push_back({cut, hi, right});
            todo.push_back({lo, cut, left});
        }
    }
    // Halving cuts each range where that pays most at the time; with the blocks known, each
    // end between two of them moves to where the pair costs least, or goes where one block
    // costs less than two.
    std::vector<size_t> at{0};  // the blocks' ends in cuts, after a 0
    for (const size_t e : ends) at.push_back((e + kSplitStep - 1) / kSplitStep);
    for (size_t i = 1; i + 1 < at.size(); ++i) {
        const size_t lo = at[i - 1];
        const size_t hi = at[i + 1];
        int64_t best = exactBits(countsOf(lo, at[i])) + exactBits(countsOf(at[i], hi));
        size_t cut = at[i];
        if (stepsIn(lo, hi) <= kMaxBlockSteps) {
            if (const int64_t whole = exactBits(countsOf(lo, hi)); whole <= best) {
                best = whole;
                cut = 0;
            }
        }
        cheapestCut(lo, hi, best, cut);
        if (cut == 0) {
            at.erase(at.begin() + static_cast<std::ptrdiff_t>(i--));
        } else {
            at[i] = cut;
        }
    }
    // Last, each end between two blocks moves by single steps: kFineStep at a time within a
    // cut each way, then by half as many around the best so far, down to one. Each try prices
    // two blocks exactly, so the search is not exhaustive.
    auto countsAt = [&](size_t step) {  // the counts of the steps before step
        const size_t k = step / kSplitStep;
        TLh5Counts c = prefix[k];
        c.Add(steps.data() + k * kSplitStep, step - k * kSplitStep, text + byteAt[k]);
        return c;
    };
    ends.clear();
    for (size_t i = 1; i < at.size(); ++i) ends.push_back(endOf(at[i]));
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        const size_t lo = i == 0 ? 0 : ends[i - 1];
        const size_t hi = ends[i + 1];
        const TLh5Counts low = countsAt(lo);
        const TLh5Counts high = countsAt(hi);
        int64_t best = -1;
        size_t cut = ends[i];
        auto tryEnd = [&](size_t e) {
            if (e <= lo || e >= hi || e - lo > kMaxBlockSteps || hi - e > kMaxBlockSteps) return;
            const TLh5Counts middle = countsAt(e);
            const int64_t bits = exactBits(Difference(middle, low)) + exactBits(Difference(high, middle));
            if (best < 0 || bits < best) {
                best = bits;
                cut = e;
            }
        };
        const size_t coarse = ends[i];
        tryEnd(coarse);
        for (size_t d = kFineStep; d < kSplitStep; d += kFineStep) {
            tryEnd(coarse + d);
            if (coarse > d) tryEnd(coarse - d);
        }
        for (size_t d = kFineStep / 2; d >= 1; d /= 2) {
            const size_t around = cut;
            tryEnd(around + d);
            if (around > d) tryEnd(around - d);
        }
        ends[i] = cut;
    }
    return ends;
}

}  // namespace presetup
