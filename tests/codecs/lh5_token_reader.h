// A slow, strict reader of LH5 streams for the encoder's tests: it returns the blocks with
// their tokens and the bytes they stand for, so that tests can check the parse the encoder
// chose (lazy matches, block boundaries, distances) and not just the round trip.
//
// Strict where the encoder must be exact: every code table must fill its code space exactly,
// every distance must stay within the bytes produced so far, every count must fit its
// alphabet, and the length lists must be in their one canonical form (no trailing zero
// lengths, the zeros after the third pre-code length skipped as far as they go, each zero run
// of the symbol lengths sent whole in its shortest form). Any violation is a gtest failure
// (ADD_FAILURE) and ends the read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace presetup::lh5test {

struct Token {
    int symbol;    // 0..255 literal, 256..509 match of length symbol - 253
    int distance;  // 1..8192 for a match, 0 for a literal
    bool operator==(const Token&) const = default;
};

struct Block {
    std::vector<Token> tokens;
    bool distance_single_code = false;  // distance code sent in single-code form
};

struct Parsed {
    std::vector<Block> blocks;
    std::vector<uint8_t> bytes;
    bool ok = true;
};

class Lh5TokenReader {
public:
    explicit Lh5TokenReader(const std::vector<uint8_t>& stream) : in_(stream) {}

    // Reads blocks until expected bytes are produced and checks that only zero padding is left.
    Parsed Read(size_t expected) {
        Parsed out;
        while (out.ok && out.bytes.size() < expected) ReadBlock(out, expected);
        if (out.ok && (bit_ + 7) / 8 != in_.size()) Fail(out, "stream does not end after the last block");
        if (out.ok && bit_ % 8 != 0 && Peek(8 - bit_ % 8) != 0) Fail(out, "padding bits are not zero");
        return out;
    }

private:
    struct Table {
        std::vector<int> lengths;
        int single = -1;  // symbol of the single-code form
        int count[17] = {};
        std::vector<int> sorted;  // symbols by (length, symbol)
    };

    void Fail(Parsed& out, const std::string& why) {
        if (out.ok) ADD_FAILURE() << why << " (at bit " << bit_ << ")";
        out.ok = false;
    }

    unsigned Peek(int n) const {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t b = bit_ + i;
            const unsigned bit = b / 8 < in_.size() ? (in_[b / 8] >> (7 - b % 8)) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    }
    // The next 3-bit length field, unread.
    unsigned PeekLength() const { return Peek(3); }

    unsigned Bits(Parsed& out, int n) {
        if (bit_ + n > in_.size() * 8) Fail(out, "stream ends inside a block");
        const unsigned v = Peek(n);
        bit_ += n;
        return v;
    }

    bool Finish(Parsed& out, Table& t) {
        long sum = 0;
        for (size_t s = 0; s < t.lengths.size(); ++s) {
            const int L = t.lengths[s];
            if (L == 0) continue;
            ++t.count[L];
            sum += 1L << (16 - L);
        }
        if (sum != 65536) {
            Fail(out, "code lengths do not fill the code space: " + std::to_string(sum));
            return false;
        }
        for (int L = 1; L <= 16; ++L)
            for (size_t s = 0; s < t.lengths.size(); ++s)
                if (t.lengths[s] == L) t.sorted.push_back(static_cast<int>(s));
        return true;
    }

    int Decode(Parsed& out, const Table& t) {
        if (t.single >= 0) return t.single;
        int code = 0, first = 0, index = 0;
        for (int L = 1; L <= 16; ++L) {
            code |= static_cast<int>(Bits(out, 1));
            const int count = t.count[L];
            if (code - first < count) return t.sorted[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Fail(out, "no code matches");
        return 0;
    }

    bool SmallLengths(Parsed& out, Table& t, int alphabet, int width, int special) {
        t = Table{};
        t.lengths.assign(alphabet, 0);
        const int n = static_cast<int>(Bits(out, width));
        if (n == 0) {
            t.single = static_cast<int>(Bits(out, width));
            if (t.single >= alphabet) Fail(out, "single code outside the alphabet");
            return out.ok;
        }
        if (n > alphabet) Fail(out, "small length count above the alphabet");
        int i = 0;
        while (out.ok && i < n) {
            int L = static_cast<int>(Bits(out, 3));
            if (L == 7)
                while (Bits(out, 1) == 1) ++L;
            if (L > 16) Fail(out, "length above 16");
            if (i < alphabet) t.lengths[i] = L;
            ++i;
            if (i == special) {
                i += static_cast<int>(Bits(out, 2));
                if (i < 6 && i < n && PeekLength() == 0)
                    Fail(out, "zeros after the special index not skipped in full");
            }
        }
        if (out.ok && t.lengths[n - 1] == 0) Fail(out, "small length list ends in a zero");
        return out.ok && Finish(out, t);
    }

    bool SymbolLengths(Parsed& out, Table& t, const Table& pre) {
        t = Table{};
        t.lengths.assign(510, 0);
        const int n = static_cast<int>(Bits(out, 9));
        if (n == 0) {
            t.single = static_cast<int>(Bits(out, 9));
            if (t.single >= 510) Fail(out, "single symbol outside the alphabet");
            return out.ok;
        }
        if (n > 510) Fail(out, "symbol length count above 510");
        int i = 0;
        std::string run;  // the zero-run codes since the last nonzero length, e.g. "0", "1:15"
        auto end_run = [&](int length) {
            if (run != CanonicalRun(length)) Fail(out, "zero run of " + std::to_string(length) + " sent as " + run);
            run.clear();
        };
        int run_start = 0;
        while (out.ok && i < n) {
            const int p = Decode(out, pre);
            if (p <= 2 && run.empty()) run_start = i;
            if (p == 0) {
                ++i;
                run += "0 ";
            } else if (p == 1) {
                const int r = static_cast<int>(Bits(out, 4));
                i += 3 + r;
                run += "1:" + std::to_string(r) + " ";
            } else if (p == 2) {
                const int r = static_cast<int>(Bits(out, 9));
                i += 20 + r;
                run += "2:" + std::to_string(r) + " ";
            } else {
                if (!run.empty()) end_run(i - run_start);
                t.lengths[i++] = p - 2;
            }
            if (i > n) Fail(out, "zero run passes the symbol length count");
        }
        if (out.ok && !run.empty()) Fail(out, "symbol length list ends in zeros");
        return out.ok && Finish(out, t);
    }

    // The one form a zero run of the given length takes.
    static std::string CanonicalRun(int length) {
        if (length <= 2) return length == 1 ? "0 " : "0 0 ";
        if (length <= 18) return "1:" + std::to_string(length - 3) + " ";
        if (length == 19) return "0 1:15 ";
        return "2:" + std::to_string(length - 20) + " ";
    }

    void ReadBlock(Parsed& out, size_t expected) {
        Block block;
        unsigned count = Bits(out, 16);
        if (count == 0) count = 65536;
        Table pre, sym, dist;
        if (!SmallLengths(out, pre, 19, 5, 3) || !SymbolLengths(out, sym, pre) ||
            !SmallLengths(out, dist, 14, 4, -1))
            return;
        block.distance_single_code = dist.single >= 0;
        for (unsigned k = 0; k < count && out.ok; ++k) {
            if (out.bytes.size() >= expected) Fail(out, "tokens past the end of the source");
            const int s = Decode(out, sym);
            if (s < 256) {
                block.tokens.push_back({s, 0});
                out.bytes.push_back(static_cast<uint8_t>(s));
                continue;
            }
            const int j = Decode(out, dist);
            const int p = j <= 1 ? j : (1 << (j - 1)) + static_cast<int>(Bits(out, j - 1));
            const int distance = p + 1;
            if (static_cast<size_t>(distance) > out.bytes.size() || distance > 8192)
                Fail(out, "distance " + std::to_string(distance) + " reaches before the start");
            block.tokens.push_back({s, distance});
            for (int m = 0; m < s - 253 && out.ok; ++m) out.bytes.push_back(out.bytes[out.bytes.size() - distance]);
        }
        out.blocks.push_back(std::move(block));
    }

    const std::vector<uint8_t>& in_;
    size_t bit_ = 0;
};

} // namespace presetup::lh5test
