// The LZH decoder: walks the adaptive tree bit by bit for each symbol, copies matches out of
// the 4 KB ring.
//
// The stream's reader holds at most 16 bits and fetches one byte whenever 8 or fewer are
// left before a read. That schedule is observable: it decides which read meets the end of
// the input (or a cancelled refill), and position bits fetched there read as 0 while symbol
// bits keep the byte as delivered. The reader here is wider, but takes bytes early only
// from what is already buffered, and near a refill falls back to that exact schedule.
#include <cstring>
#include <memory>

#include "archive/codec_io.h"
#include "codecs/lzh.h"
#include "codecs/lzh_tree.h"

namespace presetup {

using namespace lzh;

namespace {

// The ring is kept as a linear history: the last RingSize bytes before the write position
// are the ring's content, so copies never wrap and may run in 8-byte steps. Every HistoryRun
// bytes the last RingSize are moved back to the front.
constexpr unsigned HistoryRun = 32768;
constexpr unsigned CopySlack = MaxMatch + 8;

// No code is longer than 22 bits: the nodes stay in frequency order with siblings side by
// side, which makes the tree a Huffman tree of its counts, and in a Huffman tree a leaf of
// depth d and count c needs a total of at least c * Fib(d + 1); Fib(24) = 46368 exceeds the
// largest root count, MaxFreq. 24 leaves room.
constexpr unsigned MaxCodeLength = 24;

struct TExpandStorage {
    TLzhCodeTree Tree;
    uint8_t History[RingSize + HistoryRun + CopySlack];
};

} // namespace

void ExpandLZH(CodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize <= 0) return;
    auto storage = std::make_unique<TExpandStorage>();
    TLzhCodeTree& tree = storage->Tree;
    uint8_t* const history = storage->History;
    tree.InitCodeTree();
    // The ring at the start, oldest first: positions 4036..4095 (0 until written; only a
    // damaged stream reads them), then 0..4035, all spaces.
    std::memset(history, 0, MaxMatch);
    std::memset(history + MaxMatch, ' ', RingStart);
    uint8_t* w = history + RingSize;  // the write position
    uint8_t* pending = w;             // first byte not yet handed to the output
    uint8_t* const slideAt = history + RingSize + HistoryRun;

    uint64_t bits = 0;       // valid bits left-aligned from bit 63
    unsigned bitCount = 0;   // 0..64
    int32_t count = 0;
    // The nodes a read passes through. A walk never visits a node twice, so it cannot run
    // past TreeSize entries, whatever the stream.
    uint16_t path[TreeSize];

    // Output is handed over in stretches, always before a refill can run: what the outside
    // sees (spills, progress events, their order) is what byte-by-byte output would give.
    const auto handOver = [&] {
        run.PutOutputBytes(pending, static_cast<int32_t>(w - pending));
        pending = w;
    };
    // Whole words come straight from the input buffer while it holds them. Otherwise one
    // byte is fetched whenever 8 or fewer bits are left before a read, exactly as a 16-bit
    // reader does: since bitCount is then that reader's count too, refills (and the end of
    // the input) happen at the same reads, and position bits fetched with InputExhausted set
    // read as 0 while symbol bits keep the byte as delivered.
    const auto takeWord = [&]() -> bool {
        if (run.InputBuffered() < 4) return false;
        const uint8_t* p = run.TakeInput(4);
        const uint64_t word = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
        bits |= word << (32 - bitCount);
        bitCount += 32;
        return true;
    };
    const auto fetch = [&]() -> uint64_t {
        if (run.InputBuffered() == 0) [[unlikely]] handOver();
        return run.GetInputByte();
    };
    const auto refillForSymbol = [&] {
        if (takeWord()) return;
        bits |= fetch() << (56 - bitCount);
        bitCount += 8;
    };
    const auto refillForCode = [&] {
        if (bitCount > 8 || takeWord()) return;
        uint64_t b = fetch();
        if (run.InputExhausted()) b = 0;
        bits |= b << (56 - bitCount);
        bitCount += 8;
    };

    while (count < ExpectedSize) {
        if (bitCount <= 32) takeWord();
        unsigned k = tree.Child[RootNode];
        unsigned depth = 0;
        if (bitCount >= 8 + MaxCodeLength) [[likely]] {
            // No read of this code can find 8 or fewer bits left: no refill checks.
            do {
                const bool bit = __builtin_add_overflow(bits, bits, &bits);  // shifts the top bit out
                k += bit;
                path[depth++] = static_cast<uint16_t>(k);
                k = tree.Child[k];
                --bitCount;
            } while (k < TreeSize);
        } else {
            do {
                if (bitCount <= 8) [[unlikely]] refillForSymbol();
                k += static_cast<unsigned>(bits >> 63);
                path[depth++] = static_cast<uint16_t>(k);
                k = tree.Child[k];
                bits <<= 1;
                --bitCount;
            } while (k < TreeSize);
        }
        const unsigned symbol = k - TreeSize;
        tree.UpdateAlongPath(symbol, path, depth);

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

        // The first 8 bits hold the whole prefix code and the start of the low 6 bits.
        refillForCode();
        const auto lead = static_cast<unsigned>(bits >> 56);
        bits <<= 8;
        bitCount -= 8;
        const unsigned extra = PosTables.PosLenByByte[lead] - 2u;  // 1..6
        refillForCode();
        const auto tail = static_cast<unsigned>(bits >> (64 - extra));
        bits <<= extra;
        bitCount -= extra;
        const unsigned position = PosTables.PosHighByByte[lead] * 64u + (((lead << extra) | tail) & 63u);

        const unsigned distance = position + 1;  // 1..4096: never before the history's start
        const unsigned length = symbol - (256 - MatchThreshold - 1);
        const uint8_t* from = w - distance;
        if (distance >= 8) {
            // Whole 8-byte steps; each reads only bytes already written, and what is written
            // past the match is overwritten before it is ever read.
            for (unsigned n = 0; n < length; n += 8) std::memcpy(w + n, from + n, 8);
        } else {
            for (unsigned n = 0; n < length; ++n) w[n] = from[n];  // repeats the bytes just written
        }
        w += length;
        count += static_cast<int32_t>(length);
    }
    handOver();
}

} // namespace presetup
