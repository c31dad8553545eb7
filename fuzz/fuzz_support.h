// What every fuzz target shares: taking framing fields off the front of an input, the codec
// runs the codec targets are built from, and the way a broken property ends a run.
//
// A target's entry point is LLVMFuzzerTestOneInput. Under libFuzzer (clang) it is driven by
// the fuzzer; in every other build replay_main.cpp feeds it the saved corpus, so each input
// ever found stays an ordinary test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/arkive_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace presetup {
class TCodecRun;
}

namespace presetup::fuzz {

// Reads little-endian fields off the front of the input; a field past the end reads as 0, so
// every input, however short, frames to something.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t U8();
    int32_t I32();
    std::vector<uint8_t> Rest();

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Ends the run as a crash, so the fuzzer saves the input and the replay test fails.
[[noreturn]] void Fail(const char* property);
inline void Require(bool holds, const char* property) {
    if (!holds) Fail(property);
}

// The largest size the expanding targets ask for: a damaged size field must not make one run
// write gigabytes. Sizes above it are folded into 0..kMaxExpected, negative ones kept.
constexpr int32_t kMaxExpected = 1 << 16;
int32_t CapExpected(int32_t size);

// The framing of the expanding targets: expected size (4 bytes, capped), flags (bit 0: locked
// with the key that follows in 4 bytes; bit 1: cancel at the progress event that the next byte
// picks, 1 to 4), then the stream.
struct ExpandInput {
    int32_t expected = 0;
    bool locked = false;
    int32_t key = 0;
    int cancelAt = 0;  // 0: never
    std::vector<uint8_t> stream;
};
ExpandInput ParseExpandInput(const uint8_t* data, size_t size);
// A progress handler that cancels at its cancelAt-th event; none for 0.
TShowProgressEvent CancellingHandler(int cancelAt);

// Input: expected size (4 bytes), flags (bit 0: locked with the key that follows in 4 bytes;
// bit 1: the progress handler cancels at the event that the next byte picks, 1 to 4), then the
// compressed stream. Expands it through the engine's codec driver and checks what holds for
// every stream, cancelled or not: the output sum is the run's checksum, the output is at least
// the expected size and at most the method's Overshoot bytes longer (none below 0: no size
// rule), the only exception is ELZHBadDecodeTable where the method RejectsDamage, and expanding
// with the key equals expanding the stream unscrambled by hand.
void ExpandProperty(int method, const uint8_t* data, size_t size);

// What one expansion wrote, and whether it ended with ELZHBadDecodeTable.
struct Expansion {
    std::vector<uint8_t> bytes;
    bool badTable = false;
};

// The differential targets: the input as the expanding targets frame it, expanded by the
// engine's decoder for method through the codec driver and by reference, a plain decoder, over
// a codec run set up as the driver sets it up (same key, same cancellation).
struct Expansions {
    Expansion engine, reference;
};
Expansions ExpandBothWays(int method, const ExpandInput& in,
                          const std::function<void(TCodecRun&, int32_t expected)>& reference);

// Input: flags (bit 0: scramble with the key that follows in 4 bytes), then the data.
// Compress then expand with the same key must give the data back, and both runs must report
// the data's byte sum as their checksum.
void RoundTripProperty(int method, const uint8_t* data, size_t size);

}  // namespace presetup::fuzz
