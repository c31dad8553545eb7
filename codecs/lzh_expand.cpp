// The LZH decoder: walks the adaptive tree two bits a step (bit by bit near refills) for each
// symbol, copies matches out of the 4 KB ring. Its reader (codecs/lzh_bits.h) keeps the
// format's byte schedule near refills.
#include <cstring>
#include <memory>

#include "codecs/codec_io.h"
#include "codecs/lzh.h"
#include "codecs/lzh_bits.h"
#include "codecs/lzh_tree.h"
#include "codecs/word_ops.h"

namespace presetup {

using namespace lzh;

namespace {

// The ring is kept as a linear history: the last RingSize bytes before the write position
// are the ring's content, so copies never wrap and may run in whole steps. Every HistoryRun
// bytes the last RingSize are moved back to the front.
constexpr unsigned HistoryRun = 32768;
constexpr unsigned CopySlack = MaxMatch + 16;  // a match and the 15 bytes CopyMatch may write past it

// No code is longer than 22 bits: the nodes stay in frequency order with siblings side by
// side, which makes the tree a Huffman tree of its counts, and in a Huffman tree a leaf of
// depth d and count c needs a total of at least c * Fib(d + 1); Fib(24) = 46368 exceeds the
// largest root count, MaxFreq. 24 leaves room.
constexpr unsigned MaxCodeLength = 24;

struct TExpandStorage {
    TLzhDecodeTree Tree;
    uint8_t History[RingSize + HistoryRun + CopySlack];
};

}  // namespace

void ExpandLZH(TCodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize <= 0) return;
    auto storage = std::make_unique<TExpandStorage>();
    TLzhDecodeTree& tree = storage->Tree;
    uint8_t* const history = storage->History;
    tree.InitCodeTree();
    // The ring at the start, oldest first: positions 4036..4095 (0 until written; only a
    // damaged stream reads them), then 0..4035, all spaces.
    std::memset(history, 0, MaxMatch);
    std::memset(history + MaxMatch, ' ', RingStart);
    uint8_t* w = history + RingSize;  // the write position
    uint8_t* pending = w;             // first byte not yet handed to the output
    uint8_t* const slideAt = history + RingSize + HistoryRun;

    TLzhBitReader bits;
    int32_t count = 0;
    // The nodes a bit-by-bit read passes through. A walk never visits a node twice, so it cannot run
    // past TreeSize entries, whatever the stream.
    uint16_t walk[TreeSize];

    // Output is handed over in stretches, always before a refill can run: what the outside
    // sees (spills, progress events, their order) is what byte-by-byte output would give.
    const auto handOver = [&] {
        run.PutOutputBytes(pending, static_cast<int32_t>(w - pending));
        pending = w;
    };

    while (count < ExpectedSize) {
        bits.TopUp(run);
        unsigned k = tree.Child[RootNode];
        if (bits.Count() >= 8 + MaxCodeLength) [[likely]] {
            // No read of this code can find 8 or fewer bits left: no refill checks, and two
            // bits a step through the tree's step table (a step may peek one bit past the
            // code's end, which is held). The bits are dropped once at the leaf. The update
            // climbs the Parent links: recording the path would cost the walk more than it
            // saves the update.
            unsigned used = 0;
            for (;;) {
                const unsigned t = bits.TwoBitsAt(used);
                const unsigned step = tree.Step[2 * k + t];
                if (step & StepAfterOneBit) {
                    k = step & ~StepAfterOneBit;
                    used += 1;
                    break;
                }
                used += 2;
                k = step;
                if (k >= TreeSize) break;
            }
            bits.Drop(used);
            tree.UpdateCodeTree(k - TreeSize);
        } else {
            uint16_t* node = walk;
            do {
                k += bits.SymbolBit(run, handOver);
                *node++ = static_cast<uint16_t>(k);
                k = tree.Child[k];
            } while (k < TreeSize);
            tree.UpdateAlongPath(k - TreeSize, walk, static_cast<unsigned>(node - walk));
        }
        const unsigned symbol = k - TreeSize;

        if (w >= slideAt) [[unlikely]] {
            handOver();
            std::memmove(history, w - RingSize, RingSize);
            w = pending = history + RingSize;
        }
        if (symbol < 256) {
            *w++ = static_cast<uint8_t>(symbol);
            ++count;
            continue;
        }

        // The first 8 bits hold the whole prefix code and the start of the low 6 bits. It is
        // read in two steps, 8 bits and the rest, each of which may fetch; with more than 16
        // bits held neither does, and one read of 14 bits gives the same.
        unsigned position;
        if (bits.Count() > 16) [[likely]] {
            const unsigned window = bits.Peek(14);
            const unsigned length = PosTables.PosLenByByte[window >> 6];  // 3..8
            position = PosTables.PosHighByByte[window >> 6] * 64u + ((window >> (8 - length)) & 63u);
            bits.Drop(length + 6);
        } else {
            const unsigned lead = bits.PositionBits(8, run, handOver);
            const unsigned extra = PosTables.PosLenByByte[lead] - 2u;  // 1..6
            const unsigned tail = bits.PositionBits(extra, run, handOver);
            position = PosTables.PosHighByByte[lead] * 64u + (((lead << extra) | tail) & 63u);
        }

        const unsigned distance = position + 1;  // 1..4096: never before the history's start
        const unsigned length = symbol - (256 - MatchThreshold - 1);
        CopyMatch(w, distance, length);
        w += length;
        count += static_cast<int32_t>(length);
    }
    handOver();
}

}  // namespace presetup
