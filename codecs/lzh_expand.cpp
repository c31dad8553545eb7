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

struct TExpandStorage {
    TLzhCodeTree Tree;
    uint8_t RingBuf[RingSize];
};

} // namespace

void ExpandLZH(CodecRun& run, int32_t ExpectedSize) {
    if (ExpectedSize <= 0) return;
    // Value-initialised: ring positions 4036..4095 read as 0 until written, which only a
    // damaged stream can observe.
    auto storage = std::make_unique<TExpandStorage>();
    TLzhCodeTree& tree = storage->Tree;
    uint8_t* const ring = storage->RingBuf;
    tree.InitCodeTree();
    std::memset(ring, ' ', RingStart);

    uint32_t bits = 0;       // valid bits left-aligned from bit 31
    unsigned bitCount = 0;   // 0..16
    unsigned r = RingStart;
    int32_t count = 0;

    // Fetches one byte for a position read; what arrives with InputExhausted set is 0.
    const auto refillForCode = [&] {
        if (bitCount <= 8) {
            uint32_t b = run.GetInputByte();
            if (run.InputExhausted()) b = 0;
            bits |= b << (24 - bitCount);
            bitCount += 8;
        }
    };

    while (count < ExpectedSize) {
        unsigned k = tree.Child[RootNode];
        do {
            if (bitCount <= 8) {
                bits |= static_cast<uint32_t>(run.GetInputByte()) << (24 - bitCount);
                bitCount += 8;
            }
            k = tree.Child[k + (bits >> 31)];
            bits <<= 1;
            --bitCount;
        } while (k < TreeSize);
        const unsigned symbol = k - TreeSize;
        tree.UpdateCodeTree(symbol);

        if (symbol < 256) {
            run.PutOutputByte(static_cast<uint8_t>(symbol));
            ring[r] = static_cast<uint8_t>(symbol);
            r = (r + 1) & RingMask;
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

        unsigned from = (r - position - 1) & RingMask;
        const unsigned length = symbol - (256 - MatchThreshold - 1);
        for (unsigned n = 0; n < length; ++n) {
            const uint8_t b = ring[from];  // read before the store: overlapping copies repeat
            from = (from + 1) & RingMask;
            run.PutOutputByte(b);
            ring[r] = b;
            r = (r + 1) & RingMask;
        }
        count += static_cast<int32_t>(length);
    }
}

} // namespace presetup
