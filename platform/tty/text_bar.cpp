/*
 * Models a progress strip as one flag per pixel column: Paint clips a rectangle to those columns
 * and records ink or blank, and Render derives both the cells and the percentage from the same
 * flags.
 */
#include "platform/tty/text_bar.h"

#include <algorithm>

namespace presetup::tty {

void TTextBar::Paint(const TRect& rect, TColor brush) {
    const TRect& strip = layout::ProgressStrip;
    // Only rectangles that reach the strip's inside rows are part of the bar.
    if (rect.Bottom <= strip.Top + 1 || rect.Top >= strip.Bottom - 1) return;
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    const int from = std::max<int>(rect.Left, kFirstColumn) - kFirstColumn;
    const int to = std::min<int>(rect.Right, kFirstColumn + kColumns) - kFirstColumn;
    // Set before the empty-range return, so a rectangle touching just the frame's side still makes
    // the bar visible.
    if (rect.Right > strip.Left && rect.Left < strip.Right) visible_ = true;
    if (from >= to) return;
    const bool dark = ColorToRGB(brush) != 0xFFFFFF;
    std::fill(ink_.begin() + from, ink_.begin() + to, dark);
}

int TTextBar::InkColumns() const { return static_cast<int>(std::count(ink_.begin(), ink_.end(), true)); }

std::string TTextBar::Render() const {
    std::string line = "[";
    for (int cell = 0; cell < kCells; ++cell) {
        const auto first = ink_.begin() + cell * kColumnsPerCell;
        const auto inked = std::count(first, first + kColumnsPerCell, true);
        // Four of seven columns fill a cell (8 > 7); three do not (6).
        line += inked * 2 > kColumnsPerCell ? '#' : '-';
    }
    line += "] ";
    // Half the divisor rounds to nearest: 103 columns give 10440 / 280 = 37.
    const int percent = (InkColumns() * 100 + kColumns / 2) / kColumns;
    if (percent < 100) line += ' ';
    if (percent < 10) line += ' ';
    line += std::to_string(percent) + "%";
    return line;
}

}  // namespace presetup::tty
