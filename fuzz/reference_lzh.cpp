/*
 * Expands an LZH stream with an adaptive Huffman tree for literals and match lengths, a fixed
 * prefix code for match positions, and a 4096-byte ring of recent output. ReferenceExpandLZH
 * drives the loop: it asks Decoder for a symbol and, when that is a match, must ask for the
 * position next, since both come from one bit buffer. Each symbol read also changes the tree, so
 * decoding depends on every symbol before it.
 */
#include "fuzz/reference_lzh.h"

#include <array>
#include <memory>

#include "archive/codec_io.h"

namespace presetup::fuzz {

namespace {

// Symbols 0..255 are literals and 256..313 are match lengths 3..60. Their 314 leaves need 313
// inner nodes, 627 in total, with the root last.
constexpr int kRing = 4096, kMaxMatch = 60, kSymbols = 314, kTree = 627, kRoot = 626;
constexpr unsigned kMaxFreq = 0x8000;

struct PositionTables {
    std::array<uint8_t, 256> high{}, length{};
    PositionTables() {
        // Canonical code: lengths 3 (1 value), 4 (3), 5 (8), 6 (12), 7 (24), 8 (16).
        const int counts[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        unsigned code = 0, upper = 0;
        for (int len = 3; len <= 8; ++len) {
            for (int n = 0; n < counts[len]; ++n, ++upper, ++code) {
                // A code of len bits owns each byte that begins with it: 0010, the first of length
                // 4, fills 32..47 with upper value 1.
                const unsigned first = code << (8 - len), span = 1u << (8 - len);
                for (unsigned b = first; b < first + span; ++b) {
                    high[b] = static_cast<uint8_t>(upper);
                    length[b] = static_cast<uint8_t>(len);
                }
            }
            code <<= 1;
        }
    }
};

// Nodes lie in order of non-falling frequency with siblings side by side, so child_ names just the
// first of a pair. A child_ value of kTree or more is a leaf, for symbol value - kTree.
class Decoder {
public:
    explicit Decoder(CodecRun& run) : run_(run) {
        for (int s = 0; s < kSymbols; ++s) {
            freq_[s] = 1;
            child_[s] = static_cast<uint16_t>(kTree + s);
            parent_[kTree + s] = static_cast<uint16_t>(s);
        }
        for (int i = 0, j = kSymbols; j <= kRoot; ++j, i += 2) {
            freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            child_[j] = static_cast<uint16_t>(i);
            parent_[i] = parent_[i + 1] = static_cast<uint16_t>(j);
        }
        // This sentinel lies above kMaxFreq and stops Update's search at the root; the root's
        // parent 0 ends its climb.
        freq_[kTree] = 0xFFFF;
        parent_[kRoot] = 0;
    }

    int ReadSymbol() {
        unsigned k = child_[kRoot];
        while (k < kTree) k = child_[k + ReadBit()];
        const int s = static_cast<int>(k - kTree);
        Update(s);
        return s;
    }

    int ReadPosition() {
        static const PositionTables tables;
        const unsigned b = ReadCodeBits(8);
        const unsigned n = tables.length[b] - 2u;
        // The 8 bits hold the code and the first of the six low bits; n = length - 2 more complete
        // them. For 00101010 followed by 11, high is 1, n is 2, low is 43 and the position 107.
        const unsigned low = ((b << n) | ReadCodeBits(n)) & 63;
        return static_cast<int>(tables.high[b] * 64u + low);
    }

private:
    // Fetches one byte when 8 bits or fewer are held; tells whether the fetch came up empty.
    bool Refill(bool zeroWhenExhausted) {
        if (bits_ > 8) return false;
        uint8_t b = run_.GetInputByte();
        if (zeroWhenExhausted && run_.InputExhausted()) b = 0;
        buffer_ = static_cast<uint16_t>(buffer_ | (b << (8 - bits_)));
        bits_ += 8;
        return true;
    }
    unsigned ReadBit() {
        Refill(false);
        const unsigned bit = buffer_ >> 15;
        buffer_ = static_cast<uint16_t>(buffer_ << 1);
        --bits_;
        return bit;
    }
    unsigned ReadCodeBits(unsigned n) {
        Refill(true);
        const unsigned v = (buffer_ >> (16 - n)) & ((1u << n) - 1);
        buffer_ = static_cast<uint16_t>(buffer_ << n);
        bits_ -= static_cast<int>(n);
        return v;
    }

    // Adds one to the symbol's leaf and to each node above it. A node that outgrows its right
    // neighbour swaps with the last node of smaller frequency, taking its subtree along, which
    // keeps the order: raising the first of 1, 1, 1, 2 gives 1, 1, 2, 2.
    void Update(int s) {
        if (freq_[kRoot] == kMaxFreq) Rebuild();
        unsigned c = parent_[kTree + s];
        do {
            const unsigned k = freq_[c] + 1u;
            freq_[c] = static_cast<uint16_t>(k);
            if (k > freq_[c + 1]) {
                unsigned l = c + 1;
                while (k > freq_[l + 1]) ++l;
                freq_[c] = freq_[l];
                freq_[l] = static_cast<uint16_t>(k);
                const unsigned i = child_[c];
                parent_[i] = static_cast<uint16_t>(l);
                if (i < kTree) parent_[i + 1] = static_cast<uint16_t>(l);
                const unsigned j = child_[l];
                child_[l] = static_cast<uint16_t>(i);
                parent_[j] = static_cast<uint16_t>(c);
                if (j < kTree) parent_[j + 1] = static_cast<uint16_t>(c);
                child_[c] = static_cast<uint16_t>(j);
                c = l;
            }
            c = parent_[c];
        } while (c != 0);
    }

    void Rebuild() {
        for (int i = 0, j = 0; i < kTree; ++i)
            if (child_[i] >= kTree) {
                // Rounding up keeps a frequency of 1 from becoming 0.
                freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
                child_[j] = child_[i];
                ++j;
            }
        for (int i = 0, j = kSymbols; j < kTree; ++j, i += 2) {
            const unsigned f = freq_[i] + freq_[i + 1];
            // The new node goes behind those of equal frequency. Its sum exceeds either child's,
            // so it lands above both and the pair at i stays in place.
            int k = j - 1;
            while (f < freq_[k]) --k;
            ++k;
            for (int m = j; m > k; --m) {
                freq_[m] = freq_[m - 1];
                child_[m] = child_[m - 1];
            }
            freq_[k] = static_cast<uint16_t>(f);
            child_[k] = static_cast<uint16_t>(i);
        }
        for (int i = 0; i < kTree; ++i) {
            const unsigned k = child_[i];
            parent_[k] = static_cast<uint16_t>(i);
            if (k < kTree) parent_[k + 1] = static_cast<uint16_t>(i);
        }
    }

    CodecRun& run_;
    std::array<uint16_t, kTree + 1> freq_{};
    std::array<uint16_t, kTree> child_{};
    std::array<uint16_t, kTree + kSymbols> parent_{};
    uint16_t buffer_ = 0;
    int bits_ = 0;
};

} // namespace

bool ReferenceExpandLZH(CodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize == 0) return true;
    auto decoder = std::make_unique<Decoder>(run);
    std::array<uint8_t, kRing> ring;
    std::array<bool, kRing> written;
    ring.fill(0x20);
    written.fill(true);
    for (int i = kRing - kMaxMatch; i < kRing; ++i) written[i] = false;
    unsigned r = kRing - kMaxMatch;
    bool comparable = true;
    for (int32_t count = 0; count < ExpectedSize;) {
        const int s = decoder->ReadSymbol();
        if (s < 256) {
            run.PutOutputByte(static_cast<uint8_t>(s));
            ring[r] = static_cast<uint8_t>(s);
            written[r] = true;
            r = (r + 1) & (kRing - 1);
            ++count;
            continue;
        }
        const unsigned p = static_cast<unsigned>(decoder->ReadPosition());
        const unsigned from = (r - p - 1) & (kRing - 1);
        for (int k = 0; k < s - 253; ++k) {
            // Copying byte by byte lets a match read its own output: p = 0 repeats the last byte.
            // The check must come before written[r] is set, as p = 4095 reads position r itself.
            const unsigned at = (from + k) & (kRing - 1);
            comparable = comparable && written[at];
            const uint8_t b = ring[at];
            run.PutOutputByte(b);
            ring[r] = b;
            written[r] = true;
            r = (r + 1) & (kRing - 1);
            ++count;
        }
    }
    return comparable;
}

} // namespace presetup::fuzz
