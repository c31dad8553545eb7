// The X display that FLTK draws on. Free of the window layer's names, because the Xlib
// headers behind it define some of them (Button1, ...) as macros.
#pragma once

#include <string>

class Fl_Window;

namespace presetup::x11 {

// Opens the display named by $DISPLAY for FLTK once; false when there is none.
bool OpenDisplay();
// True when fontconfig finds a font for the dialog's text. FLTK ends the program when it has
// none ("Unable to find fonts"), as on a server with the X libraries but no fonts, so the
// window is offered only where this holds. REQUIRES: OpenDisplay() returned true.
bool FontsAvailable();
// Sends what was drawn to the X server now.
void FlushDisplay();
// True when an event from the X server is queued or waiting on the connection: one
// non-blocking check, nothing read.
bool EventsWaiting();
// Asks the window manager for a dialog frame: title and close box, no minimise or maximise
// box, no resizing. REQUIRES: window is shown.
void UseDialogFrame(Fl_Window& window);
// Sets WM_NAME to the caption in Latin-1, the encoding its type STRING means (FLTK puts UTF-8
// there, which window managers that read WM_NAME show garbled); _NET_WM_NAME keeps the UTF-8.
// The few Windows-1252 letters that Latin-1 lacks become '?'. Does nothing while the window
// is not shown.
void SetLatin1Name(Fl_Window& window, const std::string& cp1252);

}  // namespace presetup::x11
