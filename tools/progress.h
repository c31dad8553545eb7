// A progress bar on stderr for long work, shown only when stderr is a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "archive/arkive_types.h"

namespace presetup::cli {

class TTerminalProgress {
public:
    TTerminalProgress();
    ~TTerminalProgress();  // clears the bar's line
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    // The handler to bind to OnShowProgress; empty (no handler) when not on a terminal.
    TShowProgressEvent Handler();
    // Names the work the next events belong to.
    void SetLabel(const std::string& label) { label_ = label; }
    // True on a terminal, where the bar is drawn.
    bool Enabled() const { return enabled_; }
    // Draws the bar for done of total bytes (work counted outside any one codec run).
    void Show(int64_t done, int64_t total);

private:
    void Draw(int percentage);
    bool enabled_;
    bool drawn_ = false;
    std::string label_;
};

}  // namespace presetup::cli
