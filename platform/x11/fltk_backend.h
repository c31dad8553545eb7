// The X11 window backend, drawn with FLTK (linked statically, so the program needs only the X
// libraries).
//
// The dialog is a fixed, non-resizable window of the layout's client size, centred on the
// screen: a transparent label that wraps words and clips, and two push buttons; the default
// button carries the heavy frame. Keys: Enter presses the focused button (Button1 at first),
// Esc does nothing, Tab moves the focus, Space presses the focused button, a caption's "&"
// letter (alone or with Alt) presses that button. The close box closes the form.
//
// Rectangles go onto the window at the moment they are drawn. The form keeps no picture, but
// an X window loses what is covered, so the backend remembers what was drawn (a rectangle
// wholly covered by a later one is forgotten) and paints it again on an expose.
//
// FLTK's callbacks only queue what the user did; ProcessMessages hands the queue to the
// dialog's rules (TUiBackend::Deliver). A long click handler therefore never runs inside FLTK's
// event dispatch, and it may pump again. Once the application is told to terminate, the queue
// is dropped and nothing more is queued: FLTK still repaints, but no input reaches the form.
// Message boxes are modal and belong to the dialog; the hourglass cursor covers the dialog and
// its boxes. Window captions and texts go to FLTK as UTF-8.
#pragma once

#include <deque>
#include <memory>

#include "platform/ui_backend.h"
#include "platform/x11/x11_display.h"

namespace presetup::x11 {

class TFltkBackend final : public TUiBackend {
public:
    // REQUIRES: OpenDisplay() returned true.
    TFltkBackend();
    ~TFltkBackend() override;

    const char* Name() const override { return "x11"; }
    void TitleChanged(const std::string& title) override;
    void FormChanged(TForm& form, TFormChange what) override;
    void FormDestroyed(TForm& form) override;
    void CursorChanged(TCursor cursor) override;
    void Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) override;
    int ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) override;
    void ProcessMessages() override;
    void WaitForEvent(int timeoutMs, intptr_t wakeHandle) override;

    class TDialog;  // the FLTK window of a form

    // Queues what the user did for the next pump; nothing once the input is closed.
    void Post(TUiInput input);

private:
    void CreateDialog(TForm& form);
    void Dispatch();

    std::unique_ptr<TDialog> dialog_;
    TForm* form_ = nullptr;
    std::deque<TUiInput> pending_;
    std::string title_;
    bool busy_ = false;
};

}  // namespace presetup::x11
