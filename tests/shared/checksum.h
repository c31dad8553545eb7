// The entry checksum of a run of bytes: their sum modulo 2^32; and a 64-bit hash that pins a
// codec's exact output in a test.
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace presetup::test {

inline uint32_t ByteSum(const std::vector<uint8_t>& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0});
}

// FNV-1a.
inline uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
    return h;
}

}  // namespace presetup::test
