// The LH5 encoder: one-step lazy match choice, tokens buffered per block, three Huffman codes
// per block (symbols, the pre-code that carries the symbol-code lengths, distances).
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "archive/codec_io.h"
#include "codecs/lh5.h"
#include "codecs/lh5_huffman.h"
#include "codecs/lh5_match.h"
#include "codecs/word_ops.h"
#include "platform/requires.h"

namespace presetup {

namespace {

constexpr int kTokenBufSize = 16384;
// A group (flag byte and up to eight 3-byte matches) takes at most 25 bytes; a group that
// would start at or past this point goes into the next block.
constexpr int kBlockLimit = kTokenBufSize - 24;
constexpr int kSmallLenSize = 129;
// The bytes of one block: a token byte costs at most 16 bits (a literal, 1 byte, takes a code
// of up to 16 bits; a match, 3 bytes, up to 16 + 16 + 12), so the tokens need at most 32,768
// bytes; the three code-length lists need well under 2,048; 4 more for a whole-word store.
constexpr int kBlockOutSize = 2 * kTokenBufSize + 2048 + 4;

// Gathers bits most significant first and stores them a 32-bit word at a time.
struct TBitSink {
    uint64_t pending;  // the low `bits` bits are not yet stored
    int bits;          // 0..31 between calls
    uint8_t* out;

    // The low n bits of x. REQUIRES: 0 <= n <= 16.
    void Put(int n, uint32_t x) {
        PRESETUP_REQUIRES(n >= 0 && n <= 16);
        pending = (pending << n) | (x & ((1u << n) - 1));
        bits += n;
        StoreFullWord();
    }
    // Two codes of up to 16 bits each, as a << 16 | b with a and b holding no bits above them.
    void PutPair(uint32_t a, uint32_t b) {
        const int nb = static_cast<int>(b >> 16);
        const int n = static_cast<int>(a >> 16) + nb;
        pending = (pending << n) | static_cast<uint64_t>(a & 0xFFFF) << nb | (b & 0xFFFF);
        bits += n;
        StoreFullWord();
    }
    // Once 32 bits are pending, the oldest 32 go out as one word, most significant byte first.
    void StoreFullWord() {
        if (bits >= 32) {
            bits -= 32;
            const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(pending >> bits));
            std::memcpy(out, &word, 4);
            out += 4;
        }
    }
    // Stores the whole bytes; fewer than 8 bits stay pending.
    void StoreBytes() {
        while (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<uint8_t>(pending >> bits);
        }
    }
};

// The working storage of one CompressLH5 call.
class TLh5Encoder {
public:
    explicit TLh5Encoder(TCodecRun& run) : run_(run), finder_(run) {}
    TLh5Encoder(const TLh5Encoder&) = delete;
    TLh5Encoder& operator=(const TLh5Encoder&) = delete;

    void Run();

private:
    // Bit output, most significant bit first. A block's bytes are gathered in BlockOut and
    // sent together at its end, before any further input is read: the output limit trips at
    // the same byte and at the same point of the input as with a writer that sends each byte
    // the moment it is full, as nothing else happens in between.
    // PutBits: the low n bits of x. REQUIRES: n <= 16.
    void PutBits(int n, uint32_t x) { sink_.Put(n, x); }
    // PutCode: the top n bits of x. REQUIRES: n <= 16.
    void PutCode(int n, uint16_t x) { PutBits(n, static_cast<uint32_t>(x) >> (16 - n)); }
    // Sends the whole bytes written so far.
    void FlushBytes() {
        sink_.StoreBytes();
        run_.PutOutputBytes(BlockOut, static_cast<int32_t>(sink_.out - BlockOut));
        sink_.out = BlockOut;
    }

    static int SlotOf(uint16_t p) { return std::bit_width(p); }

    // Where the next token goes: TokenPos, FlagMask and FlagPos, held by the caller in locals
    // (stores into the byte buffer could otherwise alias them as members).
    struct TTokenCursor {
        unsigned pos = 0;
        unsigned mask = 0;
        unsigned flag = 0;
    };
    void OutputToken(TTokenCursor& at, uint16_t c, uint16_t p);
    void SendBlock();
    template <class Visit>
    void ForEachPreSymbol(int n, Visit&& visit) const;
    void CountPreFreq(int n);
    void WriteSmallLengths(int n, int w, int s);
    void WriteSymbolLengths(int n);
    int SymbolLengthCount() const;

    TCodecRun& run_;
    TLh5MatchFinder finder_;
    TLh5TreeBuilder tree_;

    TBitSink sink_{0, 0, BlockOut};

    uint8_t TokenBuf[kTokenBufSize] = {};

    uint16_t SymbolFreq[2 * Lh5NumSymbols - 1] = {};
    uint16_t DistFreq[2 * Lh5NumDistSlots - 1] = {};
    uint16_t PreFreq[2 * Lh5NumPreCodes - 1] = {};
    uint8_t SymbolLen[Lh5NumSymbols] = {};
    uint16_t SymbolCode[Lh5NumSymbols] = {};
    uint32_t SymbolBits[Lh5NumSymbols] = {};
    uint32_t DistBits[Lh5NumDistSlots] = {};
    uint8_t SmallLen[kSmallLenSize] = {};
    uint16_t SmallCode[kSmallLenSize] = {};
    uint8_t BlockOut[kBlockOutSize];
};

inline void TLh5Encoder::OutputToken(TTokenCursor& at, uint16_t c, uint16_t p) {
    at.mask >>= 1;
    if (at.mask == 0) {
        // The block test sits at the start of a group, so a group never straddles two blocks.
        at.mask = 0x80;
        if (at.pos >= kBlockLimit) [[unlikely]] {
            SendBlock();
            at.pos = 0;
        }
        at.flag = at.pos;
        TokenBuf[at.pos++] = 0;
    }
    TokenBuf[at.pos++] = static_cast<uint8_t>(c);
    ++SymbolFreq[c];
    if (c >= 256) {
        TokenBuf[at.flag] |= static_cast<uint8_t>(at.mask);
        TokenBuf[at.pos++] = static_cast<uint8_t>(p >> 8);
        TokenBuf[at.pos++] = static_cast<uint8_t>(p);
        ++DistFreq[SlotOf(p)];
    }
}

int TLh5Encoder::SymbolLengthCount() const {
    int n = Lh5NumSymbols;
    while (n > 0 && SymbolLen[n - 1] == 0) --n;
    return n;
}

// The symbol lengths 0..n-1 as the pre-code sends them, in order: visit(t, bits, value) for
// each pre-code symbol t, with the value in bits raw bits that follows it (bits 0: none). A
// nonzero length k is t = k + 2; a run of zeros takes the shortest form: one or two t = 0,
// t = 1 with run - 3 in 4 bits (3..18), t = 0 then t = 1 with 15 (19), t = 2 with run - 20 in
// 9 bits (20 and more).
template <class Visit>
void TLh5Encoder::ForEachPreSymbol(int n, Visit&& visit) const {
    int i = 0;
    while (i < n) {
        const int k = SymbolLen[i++];
        if (k != 0) {
            visit(k + 2, 0, 0u);
            continue;
        }
        int run = 1;
        while (i < n && SymbolLen[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int r = 0; r < run; ++r) visit(0, 0, 0u);
        } else if (run <= 18) {
            visit(1, 4, static_cast<uint32_t>(run - 3));
        } else if (run == 19) {
            visit(0, 0, 0u);
            visit(1, 4, 15u);
        } else {
            visit(2, 9, static_cast<uint32_t>(run - 20));
        }
    }
}

void TLh5Encoder::CountPreFreq(int n) {
    for (int i = 0; i < Lh5NumPreCodes; ++i) PreFreq[i] = 0;
    ForEachPreSymbol(n, [this](int t, int, uint32_t) { ++PreFreq[t]; });
}

void TLh5Encoder::WriteSymbolLengths(int n) {
    PutBits(9, static_cast<uint32_t>(n));
    ForEachPreSymbol(n, [this](int t, int bits, uint32_t value) {
        PutCode(SmallLen[t], SmallCode[t]);
        if (bits != 0) PutBits(bits, value);
    });
}

void TLh5Encoder::WriteSmallLengths(int n, int w, int s) {
    while (n > 0 && SmallLen[n - 1] == 0) --n;
    PutBits(w, static_cast<uint32_t>(n));
    int i = 0;
    while (i < n) {
        const int k = SmallLen[i++];
        if (k <= 6) {
            PutBits(3, static_cast<uint32_t>(k));
        } else {
            PutBits(k - 3, (1u << (k - 3)) - 2);  // k - 4 one bits, then a zero bit
        }
        if (i == s) {
            // A short run of zeros right after the special index goes in two bits.
            while (i < 6 && SmallLen[i] == 0) ++i;
            PutBits(2, static_cast<uint32_t>(i - s));
        }
    }
}

void TLh5Encoder::SendBlock() {
    int root = tree_.BuildHuffmanTree(Lh5NumSymbols, SymbolFreq, SymbolLen, SymbolCode);
    const uint16_t tokens = SymbolFreq[root];
    PutBits(16, tokens);
    if (root >= Lh5NumSymbols) {
        const int n = SymbolLengthCount();
        CountPreFreq(n);
        root = tree_.BuildHuffmanTree(Lh5NumPreCodes, PreFreq, SmallLen, SmallCode);
        if (root >= Lh5NumPreCodes) {
            WriteSmallLengths(Lh5NumPreCodes, 5, 3);
        } else {
            PutBits(5, 0);
            PutBits(5, static_cast<uint32_t>(root));
        }
        WriteSymbolLengths(n);
    } else {
        // One symbol only: both the pre-code and the symbol code in single-code form.
        PutBits(5, 0);
        PutBits(5, 0);
        PutBits(9, 0);
        PutBits(9, static_cast<uint32_t>(root));
    }
    root = tree_.BuildHuffmanTree(Lh5NumDistSlots, DistFreq, SmallLen, SmallCode);
    if (root >= Lh5NumDistSlots) {
        WriteSmallLengths(Lh5NumDistSlots, 4, -1);
    } else {
        PutBits(4, 0);
        PutBits(4, static_cast<uint32_t>(root));
    }

    // Codes right-aligned beside their lengths: one load per code.
    for (int c = 0; c < Lh5NumSymbols; ++c) {
        const int n = SymbolLen[c];
        SymbolBits[c] = static_cast<uint32_t>(n) << 16 | static_cast<uint32_t>(SymbolCode[c]) >> (16 - n);
    }
    for (int j = 0; j < Lh5NumDistSlots; ++j) {
        const int n = SmallLen[j];
        DistBits[j] = static_cast<uint32_t>(n) << 16 | static_cast<uint32_t>(SmallCode[j]) >> (16 - n);
    }
    // The writer in a local: its byte stores could otherwise alias the members it keeps.
    TBitSink sink = sink_;
    const uint8_t* t = TokenBuf;
    for (unsigned left = tokens; left > 0;) {
        unsigned flags = *t++;
        const unsigned n = left < 8 ? left : 8;
        left -= n;
        if (flags == 0 && n == 8) {
            // Eight literals, the commonest group: their codes go in pairs.
            for (int k = 0; k < 8; k += 2) sink.PutPair(SymbolBits[t[k]], SymbolBits[t[k + 1]]);
            t += 8;
            continue;
        }
        for (unsigned k = 0; k < n; ++k, flags <<= 1) {
            if (flags & 0x80) {
                const uint32_t e = SymbolBits[t[0] + 256];
                sink.Put(static_cast<int>(e >> 16), e);
                const auto p = static_cast<uint16_t>(t[1] << 8 | t[2]);
                const int j = SlotOf(p);
                const uint32_t d = DistBits[j];
                sink.Put(static_cast<int>(d >> 16), d);
                if (j > 1) sink.Put(j - 1, p);  // the bits below the leading 1
                t += 3;
            } else {
                const uint32_t e = SymbolBits[*t++];
                sink.Put(static_cast<int>(e >> 16), e);
            }
        }
    }
    sink_ = sink;
    FlushBytes();

    for (int i = 0; i < Lh5NumSymbols; ++i) SymbolFreq[i] = 0;
    for (int i = 0; i < Lh5NumDistSlots; ++i) DistFreq[i] = 0;
}

void TLh5Encoder::Run() {
    finder_.InitDictionary();
    finder_.LoadWindow();
    if (finder_.Remaining == 0) return;  // an empty source gives no block at all

    finder_.MatchPos = 0;
    finder_.MatchLen = 0;
    finder_.InsertPosition();
    TTokenCursor at;
    while (finder_.Remaining > 0) {
        // One-step lazy choice: the match found here is sent only if the next position's
        // match is not longer; on a tie the earlier match wins.
        const int lastLen = finder_.MatchLen;
        const int lastPos = finder_.MatchPos;
        finder_.AdvancePosition();
        if (finder_.MatchLen > finder_.Remaining) finder_.MatchLen = static_cast<uint16_t>(finder_.Remaining);
        if (finder_.MatchLen > lastLen || lastLen < Lh5MinMatch) {
            OutputToken(at, finder_.TextBuf[finder_.Pos - 1], 0);
        } else {
            OutputToken(at, static_cast<uint16_t>(lastLen + 253),
                        static_cast<uint16_t>((finder_.Pos - lastPos - 2) & (Lh5DictSize - 1)));
            finder_.Advance(lastLen - 1);
            if (finder_.MatchLen > finder_.Remaining) finder_.MatchLen = static_cast<uint16_t>(finder_.Remaining);
        }
    }
    SendBlock();
    PutBits(7, 0);  // pads a partly filled last byte; writes nothing when no bit is pending
    FlushBytes();
}

}  // namespace

void CompressLH5(TCodecRun& run) {
    const auto encoder = std::make_unique<TLh5Encoder>(run);
    encoder->Run();
}

}  // namespace presetup
