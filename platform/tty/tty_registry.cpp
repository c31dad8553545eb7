// Registers the terminal backend: always usable (a pipe serves as well as a terminal), and
// chosen when no window system is there.
#include "platform/tty/tty_backend.h"

namespace presetup {

const TUiBackendInfo& UiBackend_tty() {
    static const TUiBackendInfo info{
        "tty", 10, true, &AlwaysUsable,
        []() -> std::unique_ptr<TUiBackend> { return std::make_unique<tty::TTtyBackend>(0, 1); }};
    return info;
}

}  // namespace presetup
