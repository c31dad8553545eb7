// Hand-made LH5 streams for decoder tests: each block is written from explicit code lengths,
// so a test can choose long codes, single-code forms, odd counts and damaged lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetup::test {

// Bits most significant first; the last byte padded with zero bits.
class BitWriter {
public:
    void Put(uint32_t value, int bits);  // REQUIRES: 0 <= bits <= 32
    std::vector<uint8_t> Finish() const;
    size_t Bits() const { return bytes_.size() * 8 - static_cast<size_t>(8 - used_); }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 8;  // bits used in bytes_.back()
};

// Canonical codes of a set of lengths (0: no code).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

// A small length list with count lengths.size(), count width w, special index s (0: none).
// Lengths of 7 and more take the escape; after the s-th length the zero run that follows is
// sent in 2 bits (up to 3 zeros).
void PutSmallList(BitWriter& out, const std::vector<uint8_t>& lengths, int w, int s);
// The single-code form of a small list or of the symbol list (width 9).
void PutSingle(BitWriter& out, int w, uint32_t v);
// The symbol length list through the pre-code preLengths; the count is the last nonzero
// length + 1, zero runs take the shortest pre-code symbols.
void PutSymbolList(BitWriter& out, const std::vector<uint8_t>& symbolLengths, const std::vector<uint8_t>& preLengths);

// One block with explicit code lengths and its tokens.
class Lh5Block {
public:
    // pre: 19 lengths, symbols: 510, distances: 14 (all complete codes).
    Lh5Block(std::vector<uint8_t> pre, std::vector<uint8_t> symbols, std::vector<uint8_t> distances);

    // Writes the head for `tokens` tokens (the 16-bit field; 0 stands for 65,536).
    void PutHead(BitWriter& out, uint16_t tokens) const;
    void PutLiteral(BitWriter& out, uint8_t b) const;
    // REQUIRES: 3 <= length <= 256, 1 <= distance <= 8192.
    void PutMatch(BitWriter& out, int length, int distance) const;

private:
    std::vector<uint8_t> pre_, sym_, dist_;
    std::vector<uint32_t> symCode_, distCode_;
};

// Lengths of flat complete codes for each table: a block that can send any token.
std::vector<uint8_t> FlatPreLengths();
std::vector<uint8_t> FlatSymbolLengths();
std::vector<uint8_t> FlatDistanceLengths();

}  // namespace presetup::test
