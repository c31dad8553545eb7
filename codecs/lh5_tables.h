// The LH5 decoder's code tables: reading the three code-length lists at the head of a block
// and turning each into a lookup table.
//
// A table of width b has 2^b entries indexed by the next b bits. A code of length L <= b fills
// 2^(b-L) entries with its symbol; a longer code hangs below an entry in a binary tree whose
// nodes are numbered upwards from the alphabet size, so a value below the alphabet size is a
// symbol and one at or above it is a node. A table entry holds the value and the code's length
// (0 for a node), so that one load gives both: the decoder's next lookup waits for one memory
// access, not two. The child arrays hold plain values.
//
// The pre-code and the distance code share one small table (the pre-code is dead once the
// symbol lengths are read); all tables share the child arrays, which hold room for the symbol
// code's nodes above 510 and the small codes' nodes above 19 and 14.
//
// Guarantees: after a table is built, every lookup and every walk from it ends at a symbol of
// its alphabet within width + (16 - width) bits; every damage that could break this (a code
// that is not complete, a length above 16, a list passing its array, a single-code symbol
// outside the alphabet) raises ELZHBadDecodeTable before any array is written out of bounds.
#pragma once

#include <cstdint>

#include "codecs/lh5.h"
#include "codecs/lh5_bits.h"

namespace presetup {

constexpr int Lh5SymbolTableBits = 12;
constexpr int Lh5SmallTableBits = 8;
constexpr int Lh5TreeNodes = 2 * Lh5NumSymbols;
// An entry: the value above bit 6, the length in bits 0..4 (bit 5 stays 0), so that the
// entry itself is a shift count: x86 shifts use the count's low 6 bits, and the decoder's next
// lookup waits for the load and one shift, with no extraction between them.
constexpr int Lh5EntryValueShift = 6;
constexpr uint16_t Lh5Entry(uint32_t value, uint32_t length) {
    return static_cast<uint16_t>(value << Lh5EntryValueShift | length);
}
constexpr uint32_t Lh5EntryValue(uint32_t entry) { return entry >> Lh5EntryValueShift; }
constexpr int Lh5EntryLength(uint32_t entry) { return static_cast<int>(entry & 31); }
// Entries below this hold a literal (a byte value).
constexpr uint32_t Lh5LiteralEntryEnd = 256u << Lh5EntryValueShift;
static_assert(Lh5TreeNodes <= 1 << (16 - Lh5EntryValueShift) && Lh5Entry(0, 16) != 0);
static_assert(Lh5EntryLength(Lh5Entry(1023, 16)) == 16 && Lh5EntryValue(Lh5Entry(1023, 16)) == 1023);
// Room for every length a small list can store: a count of up to 31 plus the zeros after the
// special index.
constexpr int Lh5SmallLenSize = 64;

// The decoder's window is linear: the 8,192 bytes of history, then room for a stretch of new
// output, then slack for copies that write up to 15 bytes past a match's end. When the stretch
// is full the last 8,192 bytes move to the front.
constexpr int Lh5WindowStretch = 1 << 16;
constexpr int Lh5WindowSize = Lh5DictSize + Lh5WindowStretch + Lh5MaxMatch + 16;

// The working storage of one ExpandLH5 call.
struct TLh5DecodeStorage {
    uint8_t TextBuf[Lh5WindowSize];
    uint16_t LeftChild[Lh5TreeNodes];
    uint16_t RightChild[Lh5TreeNodes];
    uint16_t SymbolTable[1 << Lh5SymbolTableBits];
    uint16_t SmallTable[1 << Lh5SmallTableBits];
    uint8_t SymbolLen[Lh5NumSymbols];
    uint8_t SmallLen[Lh5SmallLenSize];
};

// Builds the table of width tableBits for the first n lengths. Raises ELZHBadDecodeTable
// unless the lengths form a complete prefix code. REQUIRES: every length <= 16; n <= 510.
void BuildDecodeTable(int n, const uint8_t* lengths, int tableBits, uint16_t* table, TLh5DecodeStorage& st);

// Reads a small length list (alphabet a, count width w, special index s or 0 for none)
// into SmallLen and builds SmallTable from it.
void ReadSmallLengths(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st, int a, int w, int s);

// Reads the symbol length list through the pre-code in SmallTable into SymbolLen and
// builds SymbolTable.
void ReadSymbolLengths(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st);

// Reads a block head: returns its token count (0 stands for 65,536) and leaves the pre-code
// replaced by the distance code in SmallTable.
uint16_t ReadBlockHeader(TLh5BitReader& bits, TCodecRun& run, TLh5DecodeStorage& st);

}  // namespace presetup
