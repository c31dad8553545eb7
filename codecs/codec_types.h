// Vocabulary of a codec run, shared by the codecs, the archive engine and the programs: the
// direction of work, the method numbers as an entry header stores them, and the progress event.
#pragma once

#include <cstdint>
#include <functional>

namespace presetup {

enum TCProcessMode : uint8_t { pmCompress = 0, pmExpand = 1 };

// Method numbers as stored in an entry header.
enum MethodNumber : uint8_t { kMethodNON = 0, kMethodRLE = 1, kMethodLZH = 2, kMethodCUS = 3, kMethodLH5 = 4 };
constexpr int kMethodCount = 5;

// Raised at every refill of a run's input: a bound handler or nothing.
using TShowProgressEvent = std::function<void(int32_t& PercentageDone)>;

}  // namespace presetup
