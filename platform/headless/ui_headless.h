// The headless window backend: shows nothing, records everything, and plays a script of user
// actions. Tests drive the program with it in-process, or a real program through the
// environment (PRESETUP_UI=headless):
//   PRESETUP_HEADLESS_SCRIPT  the script, steps separated by ';' or new lines
//   PRESETUP_HEADLESS_LOG     a file that receives every record line as it happens
//
// Record lines (texts are the program's Windows-1252 bytes, unchanged):
//   title <text>                    application title
//   caption <text>                  window caption
//   label <text>                    text of Label1
//   button<N> enabled=<0|1> default=<0|1> <caption>
//   focus button<N>
//   show | hide | destroy           the window appears, disappears, is destroyed
//   cursor <crDefault|crHourGlass|number>
//   rect <left> <top> <right> <bottom> pen <colour> brush <colour>   (ColorToString names)
//   msgbox flags=0x<hex4> caption=<caption> text=<text>
//   answer <id>                     what the box returned
//   do <step>                       a script step was performed
//   idle-close                      the program waited for the user with no step left to
//                                   play: the window is closed, as a user would
//
// Script steps, played in order, each once, until the application is told to terminate (the
// steps left then are never played; a message box still takes its "answer"):
//   click 1 | click 2               press a button (a disabled button ignores it)
//   key enter | key esc | key tab | key <c>   type a key in the dialog
//   close                           close the window (system menu)
//   answer <id>                     the next message box returns <id> (kIdOk = 1 otherwise)
// A step may end with "@ <prefix>": it then waits until a record line starting with <prefix>
// has been made since the previous step was played. Steps other than "answer" are played at a
// pump (ProcessMessages or WaitForEvent) while the window is shown; "answer" is taken by the
// next message box that finds it the current step (its prefix must have been seen by then, or
// the box is answered OK without consuming it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_backend.h"

namespace presetup {

class THeadlessBackend : public TUiBackend {
public:
    // Raises Exception on a step it cannot parse. logPath empty: no file.
    explicit THeadlessBackend(const std::string& script = {}, const std::string& logPath = {});
    ~THeadlessBackend() override;

    // Appends one step in script syntax.
    void AddStep(const std::string& step);
    // Appends a step that runs code (at a pump, once the window is shown and afterPrefix, when
    // not empty, has been recorded since the previous step).
    void AddAction(std::function<void(TForm&)> action, const std::string& afterPrefix = {});

    const std::vector<std::string>& Log() const { return log_; }
    // The record lines that start with prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const;
    // Steps not played yet.
    size_t PendingSteps() const { return steps_.size() - next_; }
    // Passes through ProcessMessages and WaitForEvent so far.
    uint64_t Pumps() const { return pumps_; }

    // TUiBackend
    const char* Name() const override { return "headless"; }
    void TitleChanged(const std::string& title) override;
    void FormChanged(TForm& form, TFormChange what) override;
    void FormDestroyed(TForm& form) override;
    void CursorChanged(TCursor cursor) override;
    void Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) override;
    int ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) override;
    void ProcessMessages() override;
    void WaitForEvent(int timeoutMs, intptr_t wakeHandle) override;

private:
    struct TStep {
        enum Kind { Click, Key, Close, Answer, Action } kind = Click;
        int value = 0;       // button number, key, answer id
        std::string prefix;  // wait for a record line with this prefix
        std::string text;    // the step as written, for the record
        std::function<void(TForm&)> action;
    };
    void Record(const std::string& line);
    bool Ready(const TStep& step) const;
    // The current step can be played now.
    bool InputPending() const;
    // Plays the current step when it is ready; true when one was played.
    bool PlayReady();

    TForm* form_ = nullptr;  // the form last shown
    std::vector<std::string> log_;
    std::vector<TStep> steps_;
    size_t next_ = 0;
    size_t mark_ = 0;  // log lines before this one were recorded before the last step
    uint64_t pumps_ = 0;
    bool playing_ = false;
    struct TLogFile;
    std::unique_ptr<TLogFile> file_;
};

}  // namespace presetup
