// Geometry of the progress bar the extraction run draws into the window's empty strip.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui.h"

namespace presetup {

constexpr TRect kProgressFrame{23, 45, 304, 60};
constexpr TRect kProgressComplete{23, 45, 303, 60};
constexpr int32_t kFillLeft = 24, kFillTop = 45, kFillBottom = 60;
// Fills during the expansion stop once the right edge would reach this.
constexpr int32_t kFillLimit = 304;
// Each progress event of the expansion advances the count by this many "bytes".
constexpr int32_t kProgressStep = 7500;
// Fixed offset of the scale: the copy stage fills about half the bar for the shipped file.
constexpr int32_t kProgressScaleOffset = 185000;

// Right edge of the fill: 23 + Round(progressTotal / (trailerPos - 185000) * 140), rounded
// half to even. nullopt when the scale is zero or negative (a program file of at most 185,004
// bytes): no fill is drawn then. Far-off values are held to the 32-bit range.
std::optional<int32_t> ProgressX(int32_t progressTotal, int32_t trailerPos);

}  // namespace presetup
