// What a window backend implements, the dialog's rules it hands its input to, and the registry
// that chooses one at start.
//
// The objects of platform/ui.h keep all state and tell the backend what changed; the backend
// shows it and turns what the user did into TUiInput values that it hands to Deliver, only
// from inside its ProcessMessages, WaitForEvent or ShowMessageBox. The rules of the dialog
// (what Enter, Tab and a letter do, that a disabled button takes no press, that nothing
// reaches the form once the application is told to terminate) live in Deliver, once for
// every backend; the buttons of a message box and the keys that answer it in TBoxButtons.
// Delivered input may run long handlers that pump again, so every backend entry point must be
// re-entrant. Once the application has been told to terminate (InputClosed), a backend drops
// the input it still holds or receives (it goes on painting, and a message box still takes
// its answer).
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

// One thing the user did in the dialog, as a backend reads it from its own input.
struct TUiInput {
    enum class TKind : uint8_t {
        Click,  // Value 1 or 2: that button pressed
        Focus,  // Value 1 or 2: the focus put on that button (a mouse press gives it first)
        Key,    // Value a character typed in the dialog, Tab included (see TForm::KeyPress)
        Close,  // the window closed (close box, system menu, the end of the input)
    };
    TKind Kind;
    int Value = 0;
};

// The buttons of a message box, as its flags choose them: OK, OK and Cancel, or Yes and No,
// with the captions and accelerators Windows gives them.
struct TBoxButtons {
    struct TChoice {
        const char* Caption;  // "&" marks the accelerator
        int Id;
    };
    TChoice Choices[2];
    int Count;
    int EscapeId;  // what Esc and the close box answer; 0: they do nothing (Yes/No)
    // The answer a key gives while Choices[focused] has the focus: Enter that button, Esc
    // EscapeId, a letter the button it marks (either case); 0 for none.
    int Answer(char key, int focused = 0) const;
};
const TBoxButtons& BoxButtonsOf(uint16_t flags);

class TUiBackend {
public:
    virtual ~TUiBackend() = default;
    virtual const char* Name() const = 0;

    // Called once by TApplication's constructor, before anything else: the application whose
    // termination the backend heeds and to which it reports a closed window.
    void Attach(TApplication& application) { application_ = &application; }

    // The application's title: a backend with no task list to show it in ignores it.
    virtual void TitleChanged(const std::string&) {}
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
    // The application has been told to terminate: no input reaches the form any more.
    bool InputClosed() const { return application_ && application_->Terminated(); }
    // Applies what the user did to the form by the dialog's rules: a disabled button takes no
    // click and no focus, keys as TForm::KeyPress has them. Nothing once InputClosed().
    void Deliver(TForm& form, TUiInput input);

    TApplication* application_ = nullptr;  // null until Attach
};

struct TUiBackendInfo {
    const char* Name;  // "headless", "tty", "x11", "win32"
    int Rank;          // higher ranks are preferred when none is forced
    bool AutoSelect;   // false: used only when forced by name
    bool (*Usable)();  // can it run here (a display can be opened, ...)?
    std::unique_ptr<TUiBackend> (*Create)();
};

// Registry helpers for a backend that can always run, made with no arguments.
inline bool AlwaysUsable() { return true; }
template <class TBackend>
std::unique_ptr<TUiBackend> MakeBackend() {
    return std::make_unique<TBackend>();
}

// Every backend built into this program.
const std::vector<const TUiBackendInfo*>& UiBackends();

// The backend to use: the one PRESETUP_UI names (forcedName when not null, else the
// environment variable), or the usable auto-selected backend of the highest rank.
// Raises Exception("Unknown user interface ...") when the forced name is not built in or
// not usable, and when none is usable.
std::unique_ptr<TUiBackend> SelectUiBackend(const char* forcedName = nullptr);

}  // namespace presetup
