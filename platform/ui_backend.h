// What a window backend implements, and the registry that chooses one at start.
//
// The objects of platform/ui.h keep all state and tell the backend what changed; the backend
// shows it and turns user input into calls on the form, made only from inside its
// ProcessMessages, WaitForEvent or ShowMessageBox:
//   form.Button1.Click(), form.Button2.Click()  a button pressed (ignored when disabled)
//   form.KeyPress('\r'), form.KeyPress(27), ... a key typed in the dialog
//   form.Close()                                the window closed (system menu, close key)
// Those calls may run long handlers that pump again, so every backend entry point must be
// re-entrant.
// Once the application has been told to terminate, a backend hands out none of the input it
// still holds or receives (it goes on painting, and a message box still takes its answer).
//
// Registering a backend: a folder platform/<name>/ with a ui_backend.cmake that adds its
// sources to the target presetup_ui and appends <name> to PRESETUP_UI_BACKENDS; its sources
// define `const presetup::TUiBackendInfo& presetup::UiBackend_<name>()`. Backends that are not
// built are simply absent from the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace presetup {

class TUiBackend {
public:
    virtual ~TUiBackend() = default;
    virtual const char* Name() const = 0;

    // Called once by TApplication's constructor, before anything else: the application whose
    // termination the backend heeds and to which it reports a closed window.
    void Attach(TApplication& application) { application_ = &application; }

    virtual void TitleChanged(const std::string& title) = 0;
    // The form's state changed; read the new state from the form. TFormChange::Visible with
    // form.Visible() true is the moment to create and show the window.
    virtual void FormChanged(TForm& form, TFormChange what) = 0;
    // The form is being destroyed: forget it.
    virtual void FormDestroyed(TForm& form) = 0;
    virtual void CursorChanged(TCursor cursor) = 0;
    // Draw now, straight onto the form's client area: outline in pen.Color (pen.Width pixels),
    // inside in brush.Color; Right and Bottom are exclusive. A rectangle with Right <= Left or
    // Bottom <= Top draws nothing; parts outside the client area are clipped.
    virtual void Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) = 0;
    // Modal box; owner is the main form or null. Returns the answer (kIdOk, ...). While it is
    // up, the owner's buttons take no input.
    virtual int ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) = 0;
    // Dispatch every pending input event; never block.
    virtual void ProcessMessages() = 0;
    // Block until input is pending, wakeHandle is ready, or timeoutMs passes (-1: idle, no
    // limit). A backend that has no more input to give (end of a script or of standard input)
    // must not block forever when idle: it closes the main form instead.
    virtual void WaitForEvent(int timeoutMs, intptr_t wakeHandle) = 0;

protected:
    TApplication* application_ = nullptr;  // null until Attach
};

struct TUiBackendInfo {
    const char* Name;  // "headless", "tty", "x11", "win32"
    int Rank;          // higher ranks are preferred when none is forced
    bool AutoSelect;   // false: used only when forced by name
    bool (*Usable)();  // can it run here (a display can be opened, ...)?
    std::unique_ptr<TUiBackend> (*Create)();
};

// Every backend built into this program.
const std::vector<const TUiBackendInfo*>& UiBackends();

// The backend to use: the one PRESETUP_UI names (forcedName when not null, else the
// environment variable), or the usable auto-selected backend of the highest rank.
// Raises Exception("Unknown user interface ...") when the forced name is not built in or
// not usable, and when none is usable.
std::unique_ptr<TUiBackend> SelectUiBackend(const char* forcedName = nullptr);

}  // namespace presetup
