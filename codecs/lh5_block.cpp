// The LH5 block writer: code building, the block header, the tokens' codes.
#include "codecs/lh5_block.h"

#include "codecs/codec_io.h"

namespace presetup {

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::FlushBytes() {
    sink_.StoreBytes();
    run_.PutOutputBytes(BlockOut, static_cast<int32_t>(sink_.Out - BlockOut));
    sink_.Out = BlockOut;
}

template <int TokenBufSize>
int TLh5BlockWriter<TokenBufSize>::SymbolLengthCount() const {
    int n = Lh5NumSymbols;
    while (n > 0 && SymbolLen[n - 1] == 0) --n;
    return n;
}

// The symbol lengths 0..n-1 as the pre-code sends them, in order: visit(t, bits, value) for
// each pre-code symbol t, with the value in bits raw bits that follows it (bits 0: none). A
// nonzero length k is t = k + 2; a run of zeros takes the shortest form: one or two t = 0,
// t = 1 with run - 3 in 4 bits (3..18), t = 0 then t = 1 with 15 (19), t = 2 with run - 20 in
// 9 bits (20 and more).
template <int TokenBufSize>
template <class Visit>
void TLh5BlockWriter<TokenBufSize>::ForEachPreSymbol(int n, Visit&& visit) const {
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

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::CountPreFreq(int n) {
    for (int i = 0; i < Lh5NumPreCodes; ++i) PreFreq[i] = 0;
    ForEachPreSymbol(n, [this](int t, int, uint32_t) { ++PreFreq[t]; });
}

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::WriteSymbolLengths(int n) {
    PutBits(9, static_cast<uint32_t>(n));
    ForEachPreSymbol(n, [this](int t, int bits, uint32_t value) {
        PutCode(SmallLen[t], SmallCode[t]);
        if (bits != 0) PutBits(bits, value);
    });
}

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::WriteSmallLengths(int n, int w, int s) {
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

template <int TokenBufSize>
unsigned TLh5BlockWriter<TokenBufSize>::WriteTables() {
    int root = tree_.BuildHuffmanTree(Lh5NumSymbols, SymbolFreq, SymbolLen, SymbolCode);
    const uint16_t tokens = SymbolFreq[root];
    PRESETUP_REQUIRES(tokens > 0);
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
    return tokens;
}

template <int TokenBufSize>
unsigned TLh5BlockWriter<TokenBufSize>::WriteBlock() {
    const unsigned tokens = WriteTables();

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
                const int j = Lh5SlotOf(p);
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
    return tokens;
}

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::SendBlock() {
    WriteBlock();
    FlushBytes();
    ClearCounts();
}

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::ClearCounts() {
    for (int i = 0; i < Lh5NumSymbols; ++i) SymbolFreq[i] = 0;
    for (int i = 0; i < Lh5NumDistSlots; ++i) DistFreq[i] = 0;
}

template <int TokenBufSize>
int64_t TLh5BlockWriter<TokenBufSize>::BlockBits() {
    const TBitSink before = sink_;
    WriteBlock();
    const int64_t bits = (sink_.Out - before.Out) * int64_t{8} + sink_.Bits - before.Bits;
    sink_ = before;
    return bits;
}

template <int TokenBufSize>
int64_t TLh5BlockWriter<TokenBufSize>::BlockBitsOf(const uint32_t* symbolFreq, const uint32_t* slotFreq) {
    for (int i = 0; i < Lh5NumSymbols; ++i) SymbolFreq[i] = static_cast<uint16_t>(symbolFreq[i]);
    for (int j = 0; j < Lh5NumDistSlots; ++j) DistFreq[j] = static_cast<uint16_t>(slotFreq[j]);
    const TBitSink before = sink_;
    WriteTables();
    int64_t bits = (sink_.Out - before.Out) * int64_t{8} + sink_.Bits - before.Bits;
    sink_ = before;
    // A single-code table's symbol takes no bits.
    for (int i = 0; i < Lh5NumSymbols; ++i) bits += int64_t{symbolFreq[i]} * SymbolLen[i];
    for (int j = 0; j < Lh5NumDistSlots; ++j) bits += int64_t{slotFreq[j]} * (SmallLen[j] + Lh5ExtraBits(j));
    return bits;
}

template <int TokenBufSize>
void TLh5BlockWriter<TokenBufSize>::Finish() {
    PutBits(7, 0);  // pads a partly filled last byte; writes nothing when no bit is pending
    FlushBytes();
}

template class TLh5BlockWriter<kLh5TokenBufSize>;
template class TLh5BlockWriter<kLh5LargeTokenBufSize>;

}  // namespace presetup
