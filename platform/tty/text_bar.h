// The progress strip of the dialog as a line of text.
//
// The dialog draws its bar as rectangles over the strip between the label and the buttons
// (layout::ProgressStrip). A terminal cannot show pixels, so this model keeps one ink flag per
// pixel column of the strip's 280-pixel inside and renders them as cells of seven columns
// each. A rectangle sets the columns it covers to "ink" when its brush is dark (anything but
// white) and clears them when the brush is white, so the frame empties the bar, fills grow it,
// and a later fill that stops short shows as such. Rectangles that miss the strip's rows are
// not part of the bar and are ignored.
#pragma once

#include <array>
#include <string>

#include "platform/ui.h"

namespace presetup::tty {

class TTextBar {
public:
    static constexpr int kFirstColumn = layout::ProgressStrip.Left + 1;  // inside the frame
    static constexpr int kColumns = 280;
    static constexpr int kColumnsPerCell = 7;
    static constexpr int kCells = kColumns / kColumnsPerCell;

    // Paints rect with brush over the strip.
    void Paint(const TRect& rect, TColor brush);
    // True once any rectangle has touched the strip.
    bool Visible() const { return visible_; }
    // "[#######-----------]  37%": a cell shows ink when most of its columns have it; the
    // percentage counts ink columns.
    std::string Render() const;
    int InkColumns() const;

private:
    std::array<bool, kColumns> ink_{};
    bool visible_ = false;
};

}  // namespace presetup::tty
