// The LZH decoder: walks the adaptive tree bit by bit for each symbol, copies matches out of
// the 4 KB ring.
//
// The bit reader holds at most 16 bits and fetches one byte whenever 8 or fewer are left
// before a read. That fetch schedule is part of the observable behaviour: it decides which
// read meets the end of the input (or a cancelled refill), and position bits fetched there
// read as 0 while symbol bits keep the byte as delivered. So the reader is not widened; it
// only lives in locals, left-aligned in 32 bits, for the whole loop.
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

    uint32_t bits = 0;       // valid bits left-aligned from bit 31
    unsigned bitCount = 0;   // 0..16
    int32_t count = 0;

    // Output is handed over in stretches, always before a refill can run: what the outside
    // sees (spills, progress events, their order) is what byte-by-byte output would give.
    const auto handOver = [&] {
        run.PutOutputBytes(pending, static_cast<int32_t>(w - pending));
        pending = w;
    };
    const auto fetch = [&]() -> uint32_t {
        if (run.InputBuffered() == 0) [[unlikely]] handOver();
        return run.GetInputByte();
    };
    // Fetches one byte for a position read; what arrives with InputExhausted set is 0.
    const auto refillForCode = [&] {
        if (bitCount <= 8) {
            uint32_t b = fetch();
            if (run.InputExhausted()) b = 0;
            bits |= b << (24 - bitCount);
            bitCount += 8;
        }
    };

    while (count < ExpectedSize) {
        unsigned k = tree.Child[RootNode];
        do {
            if (bitCount <= 8) {
                bits |= fetch() << (24 - bitCount);
                bitCount += 8;
            }
            k = tree.Child[k + (bits >> 31)];
            bits <<= 1;
            --bitCount;
        } while (k < TreeSize);
        const unsigned symbol = k - TreeSize;
        tree.UpdateCodeTree(symbol);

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
        const unsigned lead = bits >> 24;
        bits <<= 8;
        bitCount -= 8;
        const unsigned extra = PosTables.PosLenByByte[lead] - 2u;  // 1..6
        refillForCode();
        const unsigned tail = bits >> (32 - extra);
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
