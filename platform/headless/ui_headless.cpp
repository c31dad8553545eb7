// Headless backend: the record, the script player and the registry entry.
#include "platform/headless/ui_headless.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/exceptions.h"

#ifdef _WIN32
#include <windows.h>
#undef MessageBox
#else
#include <poll.h>
#endif

namespace presetup {

// Append, and (POSIX) close-on-exec: the programs a run starts never inherit the log.
#ifdef _WIN32
constexpr const char* kAppendPrivate = "abN";
#else
constexpr const char* kAppendPrivate = "abe";
#endif

// Owns the log handle. It stays null when no log path was given, which both Record and this
// destructor test for.
struct THeadlessBackend::TLogFile {
    std::FILE* file = nullptr;
    ~TLogFile() {
        if (file) std::fclose(file);
    }
};

namespace {

// Text of blanks only gives an empty string, which is how the constructor recognises steps to
// skip.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The blank-separated words of s. (No string streams: they would pull the whole locale
// machinery into a statically linked stub.)
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        if (i >= s.size()) break;
        const size_t start = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

std::string CursorName(TCursor cursor) {
    if (cursor == crDefault) return "crDefault";
    if (cursor == crHourGlass) return "crHourGlass";
    return std::to_string(cursor);
}

// The caption comes last, so blanks in it cannot be mistaken for the fields before it: "button1
// enabled=1 default=0 Go on".
std::string ButtonLine(const TButton& button, int number) {
    return "button" + std::to_string(number) + " enabled=" + (button.Enabled() ? "1" : "0") +
           " default=" + (button.Default() ? "1" : "0") + " " + button.Caption();
}

// Sleeps until the handle is ready or the time passes; a negative time is taken as a short one
// (the caller asked to block while there is nothing to play: that never lasts for good).
void BlockOn(intptr_t wakeHandle, int timeoutMs) {
    if (timeoutMs < 0) timeoutMs = 10;
#ifdef _WIN32
    if (wakeHandle != -1)
        WaitForSingleObject(reinterpret_cast<HANDLE>(wakeHandle), timeoutMs);
    else
        Sleep(timeoutMs);
#else
    pollfd fd{static_cast<int>(wakeHandle), POLLIN, 0};
    // Without a wake handle poll is given zero descriptors and simply sleeps for the timeout.
    poll(&fd, wakeHandle >= 0 ? 1 : 0, timeoutMs);
#endif
}

}  // namespace

// Splits the script at ';' and newline, so neither can occur inside a step: "click 1; key esc"
// queues two steps. An unopenable log or a malformed step throws here, before anything is played.
THeadlessBackend::THeadlessBackend(const std::string& script, const std::string& logPath)
    : file_(std::make_unique<TLogFile>()) {
    if (!logPath.empty()) {
        file_->file = std::fopen(logPath.c_str(), kAppendPrivate);
        if (!file_->file) throw Exception("Cannot open the headless log " + logPath);
    }
    std::string step;
    for (char c : script) {
        if (c == ';' || c == '\n') {
            if (!Trim(step).empty()) AddStep(step);
            step.clear();
        } else {
            step += c;
        }
    }
    // The last step needs no separator after it.
    if (!Trim(step).empty()) AddStep(step);
}

// Defined here because the unique_ptr needs the complete TLogFile to delete it.
THeadlessBackend::~THeadlessBackend() = default;

void THeadlessBackend::AddStep(const std::string& text) {
    TStep step;
    std::string body = text;
    const size_t at = text.find('@');
    if (at != std::string::npos) {
        step.prefix = Trim(text.substr(at + 1));
        body = text.substr(0, at);
    }
    step.text = Trim(text);
    const std::vector<std::string> words = Words(body);
    const std::string verb = words.size() > 0 ? words[0] : std::string();
    const std::string arg = words.size() > 1 ? words[1] : std::string();
    bool ok = words.size() <= 2;
    if (verb == "click" && (arg == "1" || arg == "2")) {
        step.kind = TStep::Click;
        step.value = arg[0] - '0';
    } else if (verb == "key" && !arg.empty()) {
        step.kind = TStep::Key;
        if (arg == "enter")
            step.value = '\r';
        else if (arg == "esc")
            step.value = 27;
        else if (arg == "tab")
            step.value = '\t';
        else if (arg.size() == 1)
            step.value = static_cast<unsigned char>(arg[0]);
        else
            ok = false;
    } else if (verb == "close" && arg.empty()) {
        step.kind = TStep::Close;
    } else if (verb == "answer" && !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
        step.kind = TStep::Answer;
        step.value = std::atoi(arg.c_str());
    } else {
        ok = false;
    }
    if (!ok) throw Exception("Bad headless script step \"" + step.text + "\"");
    steps_.push_back(std::move(step));
}

// Actions share the queue with script steps and play in order with them; each shows in the record
// as "do action".
void THeadlessBackend::AddAction(std::function<void(TForm&)> action, const std::string& afterPrefix) {
    TStep step;
    step.kind = TStep::Action;
    step.prefix = afterPrefix;
    step.text = "action";
    step.action = std::move(action);
    steps_.push_back(std::move(step));
}

std::vector<std::string> THeadlessBackend::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log_)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Flushed after each line, so the file keeps what was recorded even if the program then ends
// abruptly.
void THeadlessBackend::Record(const std::string& line) {
    log_.push_back(line);
    if (file_->file) {
        std::fwrite(line.data(), 1, line.size(), file_->file);
        std::fputc('\n', file_->file);
        std::fflush(file_->file);
    }
}

bool THeadlessBackend::Ready(const TStep& step) const {
    if (step.prefix.empty()) return true;
    // Only lines recorded since mark_ count, so a line seen before the previous step was played
    // cannot release this one.
    for (size_t i = mark_; i < log_.size(); ++i)
        if (log_[i].compare(0, step.prefix.size(), step.prefix) == 0) return true;
    return false;
}

bool THeadlessBackend::InputPending() const {
    if (next_ >= steps_.size() || !form_ || !form_->Visible()) return false;
    // Once the application is told to terminate, the steps left are input that never comes.
    if (InputClosed()) return false;
    const TStep& step = steps_[next_];
    return step.kind != TStep::Answer && Ready(step);
}

bool THeadlessBackend::PlayReady() {
    if (!InputPending()) return false;
    const TStep& step = steps_[next_];
    // Advance first: the step may run a handler that pumps and plays the steps after it.
    ++next_;
    Record("do " + step.text);
    mark_ = log_.size();
    TForm& form = *form_;
    switch (step.kind) {
    case TStep::Click: Deliver(form, {TUiInput::TKind::Click, step.value}); break;
    case TStep::Key: Deliver(form, {TUiInput::TKind::Key, step.value}); break;
    case TStep::Close: Deliver(form, {TUiInput::TKind::Close}); break;
    case TStep::Action: {
        const auto action = step.action;
        action(form);
        break;
    }
    case TStep::Answer: break;
    }
    return true;
}

void THeadlessBackend::TitleChanged(const std::string& title) { Record("title " + title); }

void THeadlessBackend::FormChanged(TForm& form, TFormChange what) {
    switch (what) {
    case TFormChange::Caption: Record("caption " + form.Caption()); break;
    case TFormChange::Label1: Record("label " + form.Label1.Caption()); break;
    case TFormChange::Button1: Record(ButtonLine(form.Button1, 1)); break;
    case TFormChange::Button2: Record(ButtonLine(form.Button2, 2)); break;
    case TFormChange::Focus: Record("focus button" + std::to_string(form.FocusedButton())); break;
    case TFormChange::Visible:
        // The form shown last receives the input. Hiding keeps the pointer; InputPending checks
        // visibility itself.
        if (form.Visible()) form_ = &form;
        Record(form.Visible() ? "show" : "hide");
        break;
    }
}

void THeadlessBackend::FormDestroyed(TForm& form) {
    // Drops the pointer so that no later step is played on a destroyed form; another form's
    // destruction leaves it alone.
    if (form_ == &form) form_ = nullptr;
    Record("destroy");
}

void THeadlessBackend::CursorChanged(TCursor cursor) { Record("cursor " + CursorName(cursor)); }

void THeadlessBackend::Rectangle(TForm&, const TRect& r, const TPen& pen, const TBrush& brush) {
    std::string line = "rect " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) +
                       " " + std::to_string(r.Bottom) + " pen " + ColorToString(pen.Color);
    if (pen.Width != 1) line += " width " + std::to_string(pen.Width);
    Record(line + " brush " + ColorToString(brush.Color));
}

// Never blocks: it takes the value of an Answer step at the head of the queue if that is ready,
// else answers kIdOk and leaves the queue as it is. The box is recorded first, so "answer
// 6@msgbox" can match this very box.
int THeadlessBackend::ShowMessageBox(TForm*, const std::string& text, const std::string& caption, uint16_t flags) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", flags);
    Record(std::string("msgbox flags=0x") + hex + " caption=" + caption + " text=" + text);
    int answer = kIdOk;
    if (next_ < steps_.size() && steps_[next_].kind == TStep::Answer && Ready(steps_[next_])) {
        answer = steps_[next_].value;
        ++next_;
        // Set before the "answer" line is recorded, so the next step may wait for that line.
        mark_ = log_.size();
    }
    Record("answer " + std::to_string(answer));
    return answer;
}

// Loops because a played step may record the line that the next one waits for.
void THeadlessBackend::ProcessMessages() {
    ++pumps_;
    // Everything that is ready counts as pending input.
    while (PlayReady()) {}
}

void THeadlessBackend::WaitForEvent(int timeoutMs, intptr_t wakeHandle) {
    ++pumps_;
    // Returns without playing anything; the pending step runs in ProcessMessages.
    if (InputPending()) return;
    if (timeoutMs < 0) {
        // Idle with nothing left that could ever become ready: the user closes the window.
        if (form_ && form_->Visible()) {
            Record("idle-close");
            form_->Close();
        } else if (application_) {
            application_->Terminate();
        }
        return;
    }
    // Reached only with a timeout of zero or more, so the wait is bounded.
    BlockOn(wakeHandle, timeoutMs);
}

namespace {

std::unique_ptr<TUiBackend> CreateHeadless() {
    const char* script = std::getenv("PRESETUP_HEADLESS_SCRIPT");
    const char* log = std::getenv("PRESETUP_HEADLESS_LOG");
    // An unset variable becomes an empty string, meaning no steps or no log file; a null pointer
    // must not reach std::string.
    return std::make_unique<THeadlessBackend>(script ? script : "", log ? log : "");
}

}  // namespace

const TUiBackendInfo& UiBackend_headless() {
    static const TUiBackendInfo info{"headless", 0, false, &AlwaysUsable, &CreateHeadless};
    return info;
}

}  // namespace presetup
