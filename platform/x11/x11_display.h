// The X display that FLTK draws on. Free of the window layer's names, because the Xlib
// headers behind it define some of them (Button1, ...) as macros.
#pragma once

class Fl_Window;

namespace presetup::x11 {

// Opens the display named by $DISPLAY for FLTK once; false when there is none.
bool OpenDisplay();
// Sends what was drawn to the X server now.
void FlushDisplay();
// True when an event from the X server is queued or waiting on the connection: one
// non-blocking check, nothing read.
bool EventsWaiting();
// Asks the window manager for a dialog frame: title and close box, no minimise or maximise
// box, no resizing. REQUIRES: window is shown.
void UseDialogFrame(Fl_Window& window);

} // namespace presetup::x11
