// The entry checksum of a run of bytes: their sum modulo 2^32.
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace presetup::test {

inline uint32_t ByteSum(const std::vector<uint8_t>& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0});
}

}  // namespace presetup::test
