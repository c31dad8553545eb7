// Vocabulary of a codec run, shared by the codecs, the archive engine and the programs: the
// direction of work and the progress event. The method numbers are the codec table's.
#pragma once

#include <cstdint>
#include <functional>

namespace presetup {

enum TCProcessMode : uint8_t { pmCompress = 0, pmExpand = 1 };

// Raised at every refill of a run's input: a bound handler or nothing.
using TShowProgressEvent = std::function<void(int32_t& PercentageDone)>;

}  // namespace presetup
