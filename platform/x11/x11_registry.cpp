// The x11 module's one export: the FLTK backend's registry entry, usable whenever a display
// can be opened and has a font for the dialog. The program's registry reaches it through
// platform/x11/x11_module.h.
#include "platform/exceptions.h"
#include "platform/x11/fltk_backend.h"
#include "platform/x11/x11_module.h"

extern "C" [[gnu::visibility("default")]] const presetup::TUiBackendInfo* PresetupX11Backend() {
    using namespace presetup;
    static const TUiBackendInfo info{"x11", 20, true, [] { return x11::OpenDisplay() && x11::FontsAvailable(); },
                                     []() -> std::unique_ptr<TUiBackend> {
                                         if (!x11::OpenDisplay()) throw Exception("Cannot open the X display");
                                         return std::make_unique<x11::TFltkBackend>();
                                     }};
    return &info;
}
