#include "platform/tty/tty_backend.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/stop_signals.h"

namespace presetup::tty {

namespace {

std::string Shown(const std::string& caption) { return dos::Cp1252ToUtf8(StripAccelerator(caption)); }

// The key that presses a button, as the user reads it.
std::string KeyName(const TButton& button) {
    const char accelerator = button.Accelerator();
    if (!accelerator) return {};
    return dos::Cp1252ToUtf8(std::string(1, accelerator));
}

const char* IconOf(uint16_t flags) {
    switch (flags & kMbIconMask) {
    case kMbIconStop: return "(x) ";
    case kMbIconQuestion: return "(?) ";
    case kMbIconExclamation: return "(!) ";
    case kMbIconInformation: return "(i) ";
    default: return "";
    }
}

}  // namespace

TTtyBackend::TTtyBackend(int inFd, int outFd) : in_(inFd), out_(outFd), raw_(inFd) {}

TTtyBackend::~TTtyBackend() { BreakBarLine(); }

void TTtyBackend::Write(const std::string& utf8) {
    // A closed output (a pipe whose reader is gone) loses the text, not the run.
    WriteWithoutPipeSignal(out_, utf8);
}

void TTtyBackend::BreakBarLine() {
    if (!bar_line_open_) return;
    Write("\n");
    bar_line_open_ = false;
    shown_bar_.clear();  // the next bar update starts a fresh line
}

void TTtyBackend::PrintLine(const std::string& cp1252) {
    BreakBarLine();
    Write(dos::Cp1252ToUtf8(cp1252) + "\n");
}

void TTtyBackend::PrintButtons() {
    TForm& form = *form_;
    std::string line = "[ " + Shown(form.Button1.Caption()) + " ]  [ " + Shown(form.Button2.Caption()) + " ]";
    const TButton& focused = form.FocusedButton() == 2 ? form.Button2 : form.Button1;
    line += "   Enter: " + Shown(focused.Caption());
    for (const TButton* button : {&form.Button1, &form.Button2}) {
        const std::string key = KeyName(*button);
        if (!key.empty()) line += ", " + key + ": " + Shown(button->Caption());
    }
    if (line == shown_buttons_) return;
    shown_buttons_ = line;
    BreakBarLine();
    Write(line + "\n");
}

void TTtyBackend::FormChanged(TForm& form, TFormChange what) {
    if (what == TFormChange::Visible) {
        if (form.Visible()) {
            form_ = &form;
            shown_buttons_.clear();
            PrintLine("== " + form.Caption() + " ==");
            PrintLine(form.Label1.Caption());
            PrintButtons();
        } else if (form_ == &form) {
            BreakBarLine();
            form_ = nullptr;
        }
        return;
    }
    if (form_ != &form) return;  // changes before the window is shown appear with it
    switch (what) {
    case TFormChange::Caption: PrintLine("== " + form.Caption() + " =="); break;
    case TFormChange::Label1: PrintLine(form.Label1.Caption()); break;
    case TFormChange::Button1:
    case TFormChange::Button2:
    case TFormChange::Focus: PrintButtons(); break;
    case TFormChange::Visible: break;
    }
}

void TTtyBackend::FormDestroyed(TForm& form) {
    if (form_ == &form) {
        BreakBarLine();
        form_ = nullptr;
    }
}

void TTtyBackend::CursorChanged(TCursor cursor) {
    // The bar shows that work goes on. The end of the busy time ends its line, so what a
    // started program prints next begins on a line of its own.
    if (cursor == crDefault) BreakBarLine();
}

void TTtyBackend::Rectangle(TForm& form, const TRect& rect, const TPen&, const TBrush& brush) {
    if (form_ != &form) return;
    // The copy repeats its fill after every block while the bar stays on the same cell: with
    // the bar's line still open, such a repeat would render the line already shown.
    if (bar_line_open_ && rect == last_rect_ && brush.Color == last_brush_) return;
    last_rect_ = rect;
    last_brush_ = brush.Color;
    bar_.Paint(rect, brush.Color);
    if (!bar_.Visible()) return;
    const std::string line = bar_.Render();
    if (line == shown_bar_) return;
    shown_bar_ = line;
    Write((bar_line_open_ ? "\r" : "") + line);
    bar_line_open_ = true;
}

int TTtyBackend::ShowMessageBox(TForm*, const std::string& text, const std::string& caption, uint16_t flags) {
    const TBoxButtons buttons = BoxButtonsOf(flags);
    PrintLine("== " + caption + " ==");
    PrintLine(std::string(IconOf(flags)) + text);
    std::string prompt = "[ " + Shown(buttons.Choices[0].Caption) + " ] (Enter)";
    if (buttons.Count > 1) {
        const std::string second = buttons.Choices[1].Caption;
        prompt += "  [ " + Shown(second) + " ] (" +
                  (buttons.EscapeId ? std::string("Esc") : std::string(1, AcceleratorOf(second))) + ")";
    }
    Write(prompt + "\n");
    raw_.Enable(true);
    int answer = 0;
    // The box owns the keyboard: keys read before it opened are its input too.
    while (answer == 0) {
        while (answer == 0 && !keys_.empty()) {
            answer = buttons.Answer(keys_.front());
            keys_.pop_front();
        }
        // The end of the input, or a stop signal, answers with the first button.
        if (answer == 0 && (end_of_input_ || StopSignal() != 0)) answer = buttons.Choices[0].Id;
        if (answer == 0) ReadByte(-1);
    }
    raw_.Enable(TakesKeys());
    return answer;
}

bool TTtyBackend::ReadByte(int timeoutMs) {
    if (end_of_input_) return false;
    pollfd in[2] = {{in_, POLLIN, 0}, {StopWakeHandle(), POLLIN, 0}};
    if (::poll(in, in[1].fd >= 0 ? 2 : 1, timeoutMs) <= 0 || in[0].revents == 0) return false;
    // One byte at a time: what the dialog does not take stays in the input, for the program
    // that the run starts.
    char byte;
    const ssize_t n = ::read(in_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    std::string keys;
    if (n <= 0) {
        end_of_input_ = true;
        decoder_.Pause(keys);
    } else {
        decoder_.Feed(&byte, 1, keys);
        // A lone ESC is the Esc key only when no sequence follows at once.
        pollfd more{in_, POLLIN, 0};
        if (::poll(&more, 1, 0) <= 0) decoder_.Pause(keys);
    }
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return true;
}

bool TTtyBackend::TakesKeys() const {
    return !InputClosed() && form_ && form_->Visible() && (form_->Button1.Enabled() || form_->Button2.Enabled());
}

void TTtyBackend::Dispatch() {
    // Keys typed after the application was told to terminate reach no one.
    if (InputClosed()) keys_.clear();
    // Each key's handler may run long and pump again; the queue is a member so the nested
    // pumps go on where this one stopped; a handler that terminates ends the dispatch.
    while (form_ && !keys_.empty() && !InputClosed()) {
        const char key = keys_.front();
        keys_.pop_front();
        Deliver(*form_, {TUiInput::TKind::Key, key});
    }
    if (InputClosed()) {
        close_pending_ = false;
    } else if (form_ && (close_pending_ || (end_of_input_ && TakesKeys()))) {
        close_pending_ = false;
        Deliver(*form_, {TUiInput::TKind::Close});
    } else if (close_pending_) {
        // Idle with no window to close: only ending the program stops the wait.
        close_pending_ = false;
        if (application_ && application_->MainForm())
            application_->MainForm()->Close();
        else if (application_)
            application_->Terminate();
    }
}

void TTtyBackend::ProcessMessages() {
    raw_.Enable(TakesKeys());
    Dispatch();
    // During the run the dialog takes no keys: the terminal, in its normal mode, and the
    // input are left to the program that the run starts.
    while (TakesKeys() && ReadByte(0)) Dispatch();
    raw_.Enable(TakesKeys());
}

void TTtyBackend::WaitForEvent(int timeoutMs, intptr_t wakeHandle) {
    if (!keys_.empty() || close_pending_) return;
    const bool idle = timeoutMs < 0 && wakeHandle < 0;
    if (end_of_input_ && idle) {
        // Idle with nothing more to read: as if the user closed the window.
        close_pending_ = true;
        return;
    }
    // An idle wait reads even when no button is enabled, or it could never end.
    const bool keys = (TakesKeys() || idle) && !end_of_input_;
    pollfd fds[3];
    nfds_t count = 0;
    if (keys) fds[count++] = pollfd{in_, POLLIN, 0};
    if (wakeHandle >= 0) fds[count++] = pollfd{static_cast<int>(wakeHandle), POLLIN, 0};
    if (StopWakeHandle() >= 0) fds[count++] = pollfd{StopWakeHandle(), POLLIN, 0};
    if (count == 0) {
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return;
    }
    if (::poll(fds, count, timeoutMs) > 0 && keys && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        ReadByte(0);  // into the queue; the next ProcessMessages dispatches it
}

}  // namespace presetup::tty
