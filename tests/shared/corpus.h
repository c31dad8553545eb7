// A small deterministic corpus for benchmarks, tests and fuzz seeds: English-like text, C-like
// source code, a binary with the structure of an executable and its tables, and random bytes.
// The same kind, size and seed always give the same bytes, on every host. Tests pin codec
// output made from these bytes: add kinds or parameters, never change what exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace presetup::corpus {

enum class Kind { Text, Source, Binary, Random };

inline constexpr Kind AllKinds[] = {Kind::Text, Kind::Source, Kind::Binary, Kind::Random};

// "text", "source", "binary" or "random".
const char* Name(Kind kind);

// Exactly size bytes of the given kind.
std::vector<uint8_t> Make(Kind kind, size_t size, uint32_t seed = 1);

// Byte n with probability about 2^-(n+1), from a linear congruential generator started at
// seed: very long codes for the rare values.
std::vector<uint8_t> Skewed(size_t size, uint32_t seed);

}  // namespace presetup::corpus
