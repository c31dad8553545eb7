#include "tests/shared/reference_lh5.h"

#include <array>
#include <vector>

#include "codecs/codec_io.h"
#include "archive/errors.h"
#include "platform/stream.h"

namespace presetup::reference {

namespace {

// 510 symbols are 256 literals and the match lengths 3..256; 14 slots reach distance 8192, since
// slot 13 starts at 4096 and adds 12 bits.
constexpr int kWindow = 8192, kSymbols = 510, kPreCodes = 19, kSlots = 14;

// A canonical code from its lengths, or the single-code form (every lookup gives `single`
// and takes no bits).
struct Code {
    int single = -1;
    std::vector<uint8_t> lengths;
    std::array<uint32_t, 17> first{}, count{}, offset{};
    std::vector<int> sorted;  // symbols by length, then by number

    static Code Single(int v, int alphabet) {
        if (v >= alphabet) throw ELZHBadDecodeTable();
        Code c;
        c.single = v;
        c.lengths.assign(static_cast<size_t>(alphabet), 0);
        return c;
    }
    static Code From(std::vector<uint8_t> lengths, int alphabet) {
        // Pads a short list with zeros and cuts one longer than the alphabet, so lengths past the
        // end do not count in the sum below.
        lengths.resize(static_cast<size_t>(alphabet));
        Code c;
        uint32_t sum = 0;
        for (uint8_t l : lengths)
            if (l) {
                ++c.count[l];
                // A code of length l covers 2^(16-l) of the 65536 possible windows; lengths 1, 2,
                // 2 give 32768 + 16384 + 16384 and fill them exactly.
                sum += 1u << (16 - l);
            }
        if (sum != 65536) throw ELZHBadDecodeTable();
        // Lengths 1, 2, 2 give first[2] = 2 * (0 + 1) = 2, hence the codes 0, 10 and 11.
        for (int l = 2; l <= 16; ++l) c.first[l] = 2 * (c.first[l - 1] + c.count[l - 1]);
        for (int l = 1; l <= 16; ++l) {
            c.offset[l] = static_cast<uint32_t>(c.sorted.size());
            for (int s = 0; s < alphabet; ++s)
                if (lengths[s] == l) c.sorted.push_back(s);
        }
        c.lengths = std::move(lengths);
        return c;
    }
    // The symbol whose code the 16 bits begin with, and its length.
    int Decode(uint16_t window, int& length) const {
        if (single >= 0) {
            length = 0;
            return single;
        }
        // With lengths 1, 2, 2 and a window starting 11, code 1 is outside the range at l = 1; at
        // l = 2 code 3 lies 1 past first[2], giving sorted[1 + 1].
        for (int l = 1; l <= 16; ++l) {
            const uint32_t code = window >> (16 - l);
            if (code >= first[l] && code - first[l] < count[l]) {
                length = l;
                return sorted[offset[l] + code - first[l]];
            }
        }
        throw ELZHBadDecodeTable();  // unreachable for a complete code
    }
};

// problem, when given, collects the first departure from the form the encoder writes; the
// decoding itself is the same either way.
class Decoder {
public:
    explicit Decoder(TCodecRun& run, std::string* problem = nullptr) : run_(run), problem_(problem) {
        // Loads the first two bytes into window_; that priming is not input taken, so consumed_
        // goes back to 0.
        SkipBits(16);
        consumed_ = 0;
    }

    int Symbol() {
        if (remaining_ == 0) {
            remaining_ = static_cast<uint16_t>(ReadBits(16));
            pre_ = SmallList(kPreCodes, 5, 3);
            symbols_ = SymbolList();
            // The special index -1 matches no list size, so this list has no zero-skip field.
            distances_ = SmallList(kSlots, 4, -1);
        }
        // A header count of 0 wraps to 65535 here, so such a block runs for 65536 symbols.
        --remaining_;
        return Take(symbols_);
    }
    // Between blocks: the next Symbol reads a block header.
    bool AtBlockStart() const { return remaining_ == 0; }
    bool DistanceSingleCode() const { return distances_.single >= 0; }
    // The bits taken so far, and the next n bits (n <= 16) unread.
    uint64_t Consumed() const { return consumed_; }
    uint32_t PeekBits(int n) const { return n == 0 ? 0 : window_ >> (16 - n); }

    void Problem(const std::string& what) {
        if (problem_ && problem_->empty()) *problem_ = what + " (at bit " + std::to_string(consumed_) + ")";
    }
    // Distance - 1.
    int Distance() {
        const int j = Take(distances_);
        // Slot 3 reads 2 bits and gives 4..7, slot 13 reads 12 bits and gives 4096..8191.
        return j == 0 ? 0 : (1 << (j - 1)) + static_cast<int>(ReadBits(j - 1));
    }

private:
    // Keeps the next 16 bits in window_ and the spareBits_ bits after them at the top of spare_,
    // fetching a byte whenever spare_ is used up.
    void SkipBits(int n) {
        consumed_ += static_cast<uint64_t>(n);
        while (n > spareBits_) {
            n -= spareBits_;
            window_ = static_cast<uint16_t>((window_ << spareBits_) | (spare_ >> (8 - spareBits_)));
            // Past the end of the input zero bits are supplied while consumed_ keeps growing,
            // which is how the parser notices the overrun.
            spare_ = run_.InputExhausted() ? 0 : run_.GetInputByte();
            spareBits_ = 8;
        }
        spareBits_ -= n;
        window_ = static_cast<uint16_t>((window_ << n) | (spare_ >> (8 - n)));
        spare_ = static_cast<uint8_t>(spare_ << n);
    }
    uint32_t ReadBits(int n) {
        const uint32_t v = n == 0 ? 0 : window_ >> (16 - n);
        SkipBits(n);
        return v;
    }
    int Take(const Code& code) {
        int length = 0;
        const int s = code.Decode(window_, length);
        SkipBits(length);
        return s;
    }

    Code SmallList(int alphabet, int width, int special) {
        const int n = static_cast<int>(ReadBits(width));
        if (n == 0) return Code::Single(static_cast<int>(ReadBits(width)), alphabet);
        if (n > alphabet) Problem("small length count above the alphabet");
        std::vector<uint8_t> lengths;
        while (static_cast<int>(lengths.size()) < n) {
            // Lengths 0..6 take 3 bits; from 7 on, 111 is followed by one more 1 for each step and
            // a closing 0. So 1110 is 7 (4 bits) and 111110 is 9 (6 bits), which is l - 3.
            int l = window_ >> 13;
            if (l == 7)
                for (int bit = 12; bit >= 0 && (window_ >> bit) & 1; --bit) ++l;
            if (l > 16) throw ELZHBadDecodeTable();
            SkipBits(l < 7 ? 3 : l - 3);
            lengths.push_back(static_cast<uint8_t>(l));
            if (static_cast<int>(lengths.size()) == special) {
                lengths.resize(lengths.size() + ReadBits(2), 0);
                const int i = static_cast<int>(lengths.size());
                if (i < 6 && i < n && PeekBits(3) == 0) Problem("zeros after the special index not skipped in full");
            }
        }
        // The skip can push the list past n; when it does not, the size equals n and the last
        // entry is the one tested.
        if (static_cast<int>(lengths.size()) > n || lengths[static_cast<size_t>(n) - 1] == 0)
            Problem("small length list ends in a zero");
        return Code::From(lengths, alphabet);
    }

    Code SymbolList() {
        const int n = static_cast<int>(ReadBits(9));
        if (n == 0) return Code::Single(static_cast<int>(ReadBits(9)), kSymbols);
        if (n > kSymbols) Problem("symbol length count above 510");
        std::vector<uint8_t> lengths;
        std::string run;  // the zero-run codes since the last nonzero length, e.g. "0 ", "1:15 "
        size_t runStart = 0;
        while (static_cast<int>(lengths.size()) < n) {
            const int t = Take(pre_);
            if (t <= 2 && run.empty()) runStart = lengths.size();
            size_t zeros = 0;
            // Values 0, 1 and 2 stand for 1, 3..18 and 20..531 zeros; from 3 on the length is t -
            // 2, so 18 gives 16.
            if (t == 0) {
                zeros = 1;
                run += "0 ";
            } else if (t == 1) {
                zeros = ReadBits(4) + 3;
                run += "1:" + std::to_string(zeros - 3) + " ";
            } else if (t == 2) {
                zeros = ReadBits(9) + 20;
                run += "2:" + std::to_string(zeros - 20) + " ";
            } else {
                if (!run.empty()) EndZeroRun(run, lengths.size() - runStart);
                lengths.push_back(static_cast<uint8_t>(t - 2));
            }
            lengths.resize(lengths.size() + zeros, 0);
            if (static_cast<int>(lengths.size()) > n) Problem("zero run passes the symbol length count");
            if (lengths.size() > kSymbols) throw ELZHBadDecodeTable();
        }
        if (!run.empty()) Problem("symbol length list ends in zeros");
        return Code::From(lengths, kSymbols);
    }

    // A zero run must take its one shortest form.
    void EndZeroRun(std::string& run, size_t length) {
        // 19 falls between the two run codes, 18 at most and 20 at least, so it is sent as a
        // single zero and then 18. Three zeros sent as "0 0 0 " differ from "1:0 " and are
        // reported.
        std::string canonical;
        if (length <= 2)
            canonical = length == 1 ? "0 " : "0 0 ";
        else if (length <= 18)
            canonical = "1:" + std::to_string(length - 3) + " ";
        else if (length == 19)
            canonical = "0 1:15 ";
        else
            canonical = "2:" + std::to_string(length - 20) + " ";
        if (run != canonical) Problem("zero run of " + std::to_string(length) + " sent as " + run);
        run.clear();
    }

    TCodecRun& run_;
    std::string* problem_;
    uint64_t consumed_ = 0;
    uint16_t window_ = 0;
    uint8_t spare_ = 0;
    int spareBits_ = 0;
    uint16_t remaining_ = 0;
    Code pre_, symbols_, distances_;
};

}  // namespace

void ReferenceExpandLH5(TCodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize == 0) return;
    Decoder decoder(run);
    std::vector<uint8_t> window(kWindow, 0x20);
    unsigned w = 0;
    for (int32_t count = 0; count < ExpectedSize;) {
        const int c = decoder.Symbol();
        if (c <= 255) {
            window[w] = static_cast<uint8_t>(c);
            run.PutOutputByte(static_cast<uint8_t>(c));
            w = (w + 1) % kWindow;
            ++count;
            continue;
        }
        const int length = c - 253;
        // Unsigned wraparound agrees with the modulus: w = 0 and Distance() = 0 give 8191, the
        // byte before.
        const unsigned from = (w - static_cast<unsigned>(decoder.Distance()) - 1) % kWindow;
        count += length;
        // Copied byte by byte because source and target may overlap; with distance 1 the last byte
        // repeats.
        for (int k = 0; k < length; ++k) {
            const uint8_t b = window[(from + k) % kWindow];
            window[w] = b;
            run.PutOutputByte(b);
            w = (w + 1) % kWindow;
        }
    }
}

Lh5Parse ReferenceParseLH5(const std::vector<uint8_t>& stream, size_t expected) {
    Lh5Parse out;
    TMemoryStream source(stream), sink;
    TCodecRun run(sink, source, static_cast<int32_t>(stream.size()), pmExpand, false, TCodecSettings{});
    Decoder decoder(run, &out.problem);
    const auto problem = [&](const std::string& what) {
        decoder.Problem(what);
        return !out.problem.empty();
    };
    try {
        while (out.problem.empty() && out.bytes.size() < expected) {
            // Must come before Symbol, which reads the header and lowers the count, after which
            // the block start can no longer be seen.
            if (decoder.AtBlockStart()) out.blocks.emplace_back();
            const int c = decoder.Symbol();
            Lh5Block& block = out.blocks.back();
            block.distanceSingleCode = decoder.DistanceSingleCode();
            if (c <= 255) {
                block.tokens.push_back({c, 0});
                out.bytes.push_back(static_cast<uint8_t>(c));
            } else {
                const int distance = decoder.Distance() + 1;
                block.tokens.push_back({c, distance});
                if (static_cast<size_t>(distance) > out.bytes.size() || distance > kWindow) {
                    problem("distance " + std::to_string(distance) + " reaches before the start");
                    break;
                }
                for (int k = 0; k < c - 253; ++k) out.bytes.push_back(out.bytes[out.bytes.size() - distance]);
            }
            if (decoder.Consumed() > stream.size() * 8 && problem("stream ends inside a block")) break;
        }
    } catch (const ELZHBadDecodeTable&) {
        problem("a code table does not fill its code space, or names a symbol outside its alphabet");
    }
    if (out.problem.empty() && !decoder.AtBlockStart()) problem("tokens past the end of the source");
    // 17 bits taken need a stream of 3 bytes; the 7 bits left over are then checked as padding.
    if (out.problem.empty() && (decoder.Consumed() + 7) / 8 != stream.size())
        problem("stream does not end after the last block");
    const int pad = static_cast<int>((8 - decoder.Consumed() % 8) % 8);
    if (out.problem.empty() && decoder.PeekBits(pad) != 0) problem("padding bits are not zero");
    return out;
}

}  // namespace presetup::reference
