// The few calls that need Xlib itself, kept apart: its headers define names (Button1, ...)
// that clash with the window layer's.
#include <FL/Fl.H>
#include <FL/x.H>

#include "platform/x11/x11_display.h"

namespace presetup::x11 {

bool OpenDisplay() {
    if (fl_display) return true;
    // FLTK ends the program when it cannot open a display itself, so try first.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
    return true;
}

void FlushDisplay() {
    if (fl_display) XFlush(fl_display);
}

} // namespace presetup::x11
