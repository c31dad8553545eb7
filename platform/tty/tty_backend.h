// The terminal window backend: the dialog as lines of text, driven from the keyboard or from
// a pipe, so that a run can be scripted (printf '\n' | presetup).
//
// Output (UTF-8, converted from the program's Windows-1252 texts):
//   == <caption> ==            when the window is shown, and when its caption changes
//   <label text>               when shown, and whenever Label1 changes while shown
//   [ Ok ]  [ Cancelar ]  ...  the buttons and the keys that press them
//   [#####-----...]  37%       the progress strip, redrawn in place ("\r") as it changes
//   == Setup ==  (!) <text>    a message box, then "[ OK ] (Enter)"
// Input: Enter presses the focused button (Button1 at first), Esc does nothing, Tab moves the
// focus, a button's accelerator letter (either case, also with Alt) presses that button.
// Keys are read only while the window waits for the user (a button is enabled), at a message
// box, and when the program waits idle; they are read one byte at a time, so during the run
// the terminal (back in its normal mode) and the rest of the input belong to the program that
// the run starts. Once the application is told to terminate, no key is read or dispatched
// any more (a message box still reads its answer). End of input: while the window waits for
// the user it closes the window, which ends the program; at a message box it answers with the
// box's first button (OK).
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/tty/terminal_input.h"
#include "platform/tty/text_bar.h"
#include "platform/ui_backend.h"

namespace presetup::tty {

class TTtyBackend final : public TUiBackend {
public:
    // REQUIRES: inFd and outFd stay open for the backend's lifetime. A terminal on inFd is in
    // raw mode only while the dialog reads keys.
    TTtyBackend(int inFd, int outFd);
    ~TTtyBackend() override;

    const char* Name() const override { return "tty"; }
    // (No TitleChanged: a terminal shows no task list; the window caption is what the user
    // reads.)
    void FormChanged(TForm& form, TFormChange what) override;
    void FormDestroyed(TForm& form) override;
    void CursorChanged(TCursor cursor) override;
    void Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) override;
    int ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) override;
    void ProcessMessages() override;
    void WaitForEvent(int timeoutMs, intptr_t wakeHandle) override;

private:
    // Reads one byte, waiting up to timeoutMs, into keys_ (or notes the end of input); false
    // when there was nothing to read.
    bool ReadByte(int timeoutMs);
    void Dispatch();
    // The window waits for the user: it is shown with a button enabled, and the application
    // has not been told to terminate.
    bool TakesKeys() const;
    void Write(const std::string& utf8);
    // Ends the bar's line before other output.
    void BreakBarLine();
    void PrintLine(const std::string& cp1252);
    void PrintButtons();

    int in_;
    int out_;
    TRawTerminal raw_;
    TKeyDecoder decoder_;
    TForm* form_ = nullptr;
    std::deque<char> keys_;
    bool end_of_input_ = false;
    bool close_pending_ = false;
    TTextBar bar_;
    std::string shown_bar_;
    // The rectangle painted last: the same one again changes nothing on the bar.
    TRect last_rect_;
    TColor last_brush_ = clWhite;
    bool bar_line_open_ = false;
    std::string shown_buttons_;
};

}  // namespace presetup::tty
