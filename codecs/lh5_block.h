// The LH5 block writer: a block's tokens and counts, its three Huffman codes (symbols, the
// pre-code that carries the symbol-code lengths, distances), and the bits of the stream.
//
// Tokens go into TokenBuf in groups: a flag byte, then up to eight tokens, a literal as its
// byte, a match as its length symbol - 256 and the 16-bit distance - 1 (bit 7 of the flag byte
// marks the first token a match). Whoever fills TokenBuf counts each symbol in SymbolFreq and
// each distance slot in DistFreq; SendBlock sends the block and clears the counts.
//
// Needs: the run's byte output (codecs/codec_io.h). Guarantees: a block's bytes are gathered
// and sent together at its end, so the output limit trips at the same byte and at the same
// point of the input as with a writer that sends each byte the moment it is full; the same
// tokens and counts give the same bits, whichever encoder filled them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/lh5.h"
#include "codecs/lh5_huffman.h"
#include "platform/requires.h"

namespace presetup {

class TCodecRun;

// Gathers bits most significant first and stores them a 32-bit word at a time.
struct TBitSink {
    uint64_t Pending;  // the low Bits bits are not yet stored
    int Bits;          // 0..31 between calls
    uint8_t* Out;

    // The low n bits of x. REQUIRES: 0 <= n <= 16.
    void Put(int n, uint32_t x) {
        PRESETUP_REQUIRES(n >= 0 && n <= 16);
        Pending = (Pending << n) | (x & ((1u << n) - 1));
        Bits += n;
        StoreFullWord();
    }
    // Two codes of up to 16 bits each, as a << 16 | b with a and b holding no bits above them.
    void PutPair(uint32_t a, uint32_t b) {
        const int nb = static_cast<int>(b >> 16);
        const int n = static_cast<int>(a >> 16) + nb;
        Pending = (Pending << n) | static_cast<uint64_t>(a & 0xFFFF) << nb | (b & 0xFFFF);
        Bits += n;
        StoreFullWord();
    }
    // Once 32 bits are pending, the oldest 32 go out as one word, most significant byte first.
    void StoreFullWord() {
        if (Bits >= 32) {
            Bits -= 32;
            const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(Pending >> Bits));
            std::memcpy(Out, &word, 4);
            Out += 4;
        }
    }
    // Stores the whole bytes; fewer than 8 bits stay pending.
    void StoreBytes() {
        while (Bits >= 8) {
            Bits -= 8;
            *Out++ = static_cast<uint8_t>(Pending >> Bits);
        }
    }
};

// The distance slot of p = distance - 1: 0 or 1 for p < 2, else 1 + the bits below p's
// leading 1, which follow the slot's code.
inline int Lh5SlotOf(uint16_t p) { return std::bit_width(p); }
// The bits that follow a distance slot's code.
constexpr int Lh5ExtraBits(int slot) { return slot > 1 ? slot - 1 : 0; }

// Where the next token goes in TokenBuf: TokenPos, FlagMask and FlagPos, held by the caller in
// locals (stores into the byte buffer could otherwise alias them as members).
struct TLh5TokenCursor {
    unsigned Pos = 0;
    unsigned Mask = 0;
    unsigned Flag = 0;

    // The next token starts a group (and takes its flag byte).
    bool AtGroupStart() const { return Mask <= 1; }
};

// TokenBufSize: the bytes of tokens one block may hold.
template <int TokenBufSize>
class TLh5BlockWriter {
public:
    explicit TLh5BlockWriter(TCodecRun& run) : run_(run) {}
    TLh5BlockWriter(const TLh5BlockWriter&) = delete;
    TLh5BlockWriter& operator=(const TLh5BlockWriter&) = delete;

    // Appends symbol c, for a match (c >= 256) with p, the distance - 1, and counts it.
    // REQUIRES: at a group start, at least 25 bytes of TokenBuf from at.Pos on.
    void PutToken(TLh5TokenCursor& at, unsigned c, uint16_t p) {
        at.Mask >>= 1;
        if (at.Mask == 0) {
            at.Mask = 0x80;
            at.Flag = at.Pos;
            TokenBuf[at.Pos++] = 0;
        }
        TokenBuf[at.Pos++] = static_cast<uint8_t>(c);
        ++SymbolFreq[c];
        if (c >= 256) {
            TokenBuf[at.Flag] |= static_cast<uint8_t>(at.Mask);
            TokenBuf[at.Pos++] = static_cast<uint8_t>(p >> 8);
            TokenBuf[at.Pos++] = static_cast<uint8_t>(p);
            ++DistFreq[Lh5SlotOf(p)];
        }
    }
    // Sends the block of the tokens and counts held and clears the counts. REQUIRES: the
    // tokens number 1..65,535 and fill at most TokenBufSize bytes.
    void SendBlock();
    // The bits SendBlock would write now, nothing written or cleared.
    int64_t BlockBits();
    // The bits a block of these symbol and distance-slot counts takes, its tables included,
    // nothing written; the counts held are replaced. REQUIRES: the symbol counts sum to
    // 1..65,535.
    int64_t BlockBitsOf(const uint32_t* symbolFreq, const uint32_t* slotFreq);
    // Clears the symbol and distance counts, as SendBlock does after sending.
    void ClearCounts();
    // Pads a partly filled last byte and sends it.
    void Finish();

    uint8_t TokenBuf[TokenBufSize] = {};
    uint16_t SymbolFreq[2 * Lh5NumSymbols - 1] = {};
    uint16_t DistFreq[2 * Lh5NumDistSlots - 1] = {};

private:
    // A token byte costs at most 16 bits (a literal, 1 byte, takes a code of up to 16 bits; a
    // match, 3 bytes, up to 16 + 16 + 12), so the tokens need at most twice their bytes; the
    // three code-length lists need well under 2,048; 4 more for a whole-word store.
    static constexpr int kBlockOutSize = 2 * TokenBufSize + 2048 + 4;
    static constexpr int kSmallLenSize = 129;

    // PutBits: the low n bits of x. REQUIRES: n <= 16.
    void PutBits(int n, uint32_t x) { sink_.Put(n, x); }
    // PutCode: the top n bits of x. REQUIRES: n <= 16.
    void PutCode(int n, uint16_t x) { PutBits(n, static_cast<uint32_t>(x) >> (16 - n)); }
    // Sends the whole bytes written so far.
    void FlushBytes();
    // Writes the block into BlockOut; returns the tokens' count.
    unsigned WriteBlock();
    // Builds the codes of the counts held and writes the block's head: its token count and
    // the three code-length tables. Returns the tokens' count.
    unsigned WriteTables();
    template <class Visit>
    void ForEachPreSymbol(int n, Visit&& visit) const;
    void CountPreFreq(int n);
    void WriteSmallLengths(int n, int w, int s);
    void WriteSymbolLengths(int n);
    int SymbolLengthCount() const;

    TCodecRun& run_;
    TLh5TreeBuilder tree_;
    TBitSink sink_{0, 0, BlockOut};

    uint16_t PreFreq[2 * Lh5NumPreCodes - 1] = {};
    uint8_t SymbolLen[Lh5NumSymbols] = {};
    uint16_t SymbolCode[Lh5NumSymbols] = {};
    uint32_t SymbolBits[Lh5NumSymbols] = {};
    uint32_t DistBits[Lh5NumDistSlots] = {};
    uint8_t SmallLen[kSmallLenSize] = {};
    uint16_t SmallCode[kSmallLenSize] = {};
    uint8_t BlockOut[kBlockOutSize];
};

// The defined encoder's block: 16,384 bytes of tokens.
constexpr int kLh5TokenBufSize = 16384;
// Room for 65,535 tokens, all matches, in groups of eight.
constexpr int kLh5LargeTokenBufSize = 3 * 65536 + 65536 / 8;

extern template class TLh5BlockWriter<kLh5TokenBufSize>;
extern template class TLh5BlockWriter<kLh5LargeTokenBufSize>;

}  // namespace presetup
