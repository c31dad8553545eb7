// The few calls that need Xlib itself, kept apart: its headers define names (Button1, ...)
// that clash with the window layer's.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <poll.h>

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

bool FontsAvailable() {
    // The font FLTK opens first for the dialog's labels, asked for as FLTK asks.
    XftFont* font = XftFontOpen(fl_display, fl_screen, XFT_FAMILY, XftTypeString, "sans", XFT_PIXEL_SIZE, XftTypeDouble,
                                11.0, nullptr);
    if (!font) return false;
    XftFontClose(fl_display, font);
    return true;
}

void FlushDisplay() {
    if (fl_display) XFlush(fl_display);
}

bool EventsWaiting() {
    if (!fl_display) return false;
    if (XEventsQueued(fl_display, QueuedAlready) > 0) return true;
    pollfd connection{ConnectionNumber(fl_display), POLLIN, 0};
    return ::poll(&connection, 1, 0) > 0;
}

void UseDialogFrame(Fl_Window& window) {
    const Window xid = fl_xid(&window);
    if (!fl_display || !xid) return;
    // The Motif hints, which window managers still read: functions move and close; border,
    // title and window menu as decorations.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    const Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
    const Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    XFlush(fl_display);
}

void SetLatin1Name(Fl_Window& window, const std::string& cp1252) {
    if (!fl_display || !window.shown()) return;
    const Window xid = fl_xid(&window);
    if (!xid) return;
    std::string latin1 = cp1252;
    for (char& c : latin1) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 && u < 0xA0) c = '?';
    }
    XChangeProperty(fl_display, xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    XFlush(fl_display);
}

}  // namespace presetup::x11
