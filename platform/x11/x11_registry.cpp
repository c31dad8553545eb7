// Registers the X11 backend: preferred whenever a display can be opened.
#include "platform/exceptions.h"
#include "platform/x11/fltk_backend.h"

namespace presetup {

const TUiBackendInfo& UiBackend_x11() {
    static const TUiBackendInfo info{"x11", 20, true, [] { return x11::OpenDisplay(); },
                                     []() -> std::unique_ptr<TUiBackend> {
                                         if (!x11::OpenDisplay()) throw Exception("Cannot open the X display");
                                         return std::make_unique<x11::TFltkBackend>();
                                     }};
    return info;
}

}  // namespace presetup
