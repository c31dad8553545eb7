// What a window manager does when the user clicks a window's close box: a WM_DELETE_WINDOW
// message to the window. Xvfb runs no window manager, so the test sends it itself.
#if !defined(_WIN32) && defined(PRESETUP_WITH_FLTK)

#include <X11/Xlib.h>

#include <string>

namespace presetup::test {

bool SendCloseRequest(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, window, False, NoEventMask, &event) != 0;
    XCloseDisplay(d);
    return sent;
}

}  // namespace presetup::test

#endif
