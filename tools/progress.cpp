/*
 * Redraws a one-line text bar on stderr in place; all output passes through Draw, and a
 * non-terminal gets none.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace presetup::cli {

TTerminalProgress::TTerminalProgress() : enabled_(isatty(STDERR_FILENO) == 1) {}

TTerminalProgress::~TTerminalProgress() {
    // Erases the line only if a frame was drawn, so an unused bar prints nothing.
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

TShowProgressEvent TTerminalProgress::Handler() {
    if (!enabled_) return {};
    // The lambda captures this, so the handler must not outlive the object.
    return [this](int32_t& percentage) { Draw(percentage); };
}

void TTerminalProgress::Show(int64_t done, int64_t total) {
    if (enabled_) Draw(total > 0 ? static_cast<int>(std::min<int64_t>(done, total) * 100 / total) : 100);
}

void TTerminalProgress::Draw(int percentage) {
    constexpr int kWidth = 30;
    const int p = std::clamp(percentage, 0, 100);
    const int filled = p * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.40s\033[K", filled, "##############################", kWidth - filled, "",
                 p, label_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace presetup::cli
