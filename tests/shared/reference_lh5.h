// The plain LH5 reader, for tests and differential fuzzing: the bit reader, the length lists
// and the canonical codes written as the format defines them, codes decoded by comparing the
// next bits with each length's code range instead of through lookup tables and trees.
//
// Two uses of the one reader: decoding as the engine's decoder does (also damaged streams,
// with the same outcome), and parsing a stream the way the encoder must write it, which
// returns the blocks with their tokens, so that tests can check the parse the encoder chose
// (lazy matches, block boundaries, distances) and not just the round trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace presetup {
class TCodecRun;
}

namespace presetup::reference {

// Decodes as ExpandLH5 does; raises ELZHBadDecodeTable where it does.
void ReferenceExpandLH5(TCodecRun& run, int32_t ExpectedSize);

struct Lh5Token {
    int symbol;    // 0..255 literal, 256..509 match of length symbol - 253
    int distance;  // 1..8192 for a match, 0 for a literal
    bool operator==(const Lh5Token&) const = default;
};

struct Lh5Block {
    std::vector<Lh5Token> tokens;
    bool distanceSingleCode = false;  // distance code sent in single-code form
};

struct Lh5Parse {
    std::vector<Lh5Block> blocks;
    std::vector<uint8_t> bytes;
    std::string problem;  // empty: the stream is in the one form the encoder writes
};

// Reads blocks until expected bytes are produced, strictly: every code table must fill its
// code space exactly, every distance must stay within the bytes produced so far, every count
// must fit its alphabet, the length lists must be in their one canonical form (no trailing
// zero lengths, the zeros after the third pre-code length skipped as far as they go, each
// zero run of the symbol lengths sent whole in its shortest form), and the stream must end
// with the last block, padded with zero bits. The first violation ends the read.
Lh5Parse ReferenceParseLH5(const std::vector<uint8_t>& stream, size_t expected);

}  // namespace presetup::reference
