// A Windows-style message box in FLTK: caption, icon by the flags (stop, question,
// exclamation, information, or none), the text wrapped, and the buttons of the flags (OK,
// OK/Cancel, Yes/No). Modal: the program's other windows take no input until it is answered.
// Enter presses the first button; Esc and the close box answer Cancel where there is one and
// OK in a box with only OK, as Windows does; in a Yes/No box they do nothing.
#pragma once

#include <cstdint>
#include <string>

class Fl_Window;

namespace presetup::x11 {

// REQUIRES: the display is open. owner (may be null) is the window the box is centred on.
// Texts are Windows-1252. busyCursor: the screen cursor is the hourglass.
int RunMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, uint16_t flags,
                  bool busyCursor);

}  // namespace presetup::x11
