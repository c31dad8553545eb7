// Test inputs written as text: the bytes of a string, byte runs joined, and a bit string packed
// into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace presetup::test {

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// a followed by b.
inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs a string of 0 and 1 (other characters ignored), most significant bit first, into
// bytes, padding with zero bits.
inline std::vector<uint8_t> PackBits(const std::string& bits) {
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

}  // namespace presetup::test
