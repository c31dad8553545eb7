// The state side of the window layer; every change is passed on to the backend.
#include "platform/ui.h"

#include <cctype>
#include <cstdio>

#include "platform/stop_signals.h"
#include "platform/ui_backend.h"

namespace presetup {

// Non-negative colours lose their top byte; negative ones index the table below.
uint32_t ColorToRGB(TColor color) {
    if (color >= 0) return static_cast<uint32_t>(color) & 0xFFFFFF;
    // The classic Windows scheme, indexed by system colour number.
    static const uint32_t kSystem[] = {
        0xC0C0C0,  // 0 scroll bar
        0x808000,  // 1 desktop
        0x800000,  // 2 active caption (navy)
        0xFFFFFF,  // 3 inactive caption
        0xFFFFFF,  // 4 menu
        0xFFFFFF,  // 5 window
        0x000000,  // 6 window frame
        0x000000,  // 7 menu text
        0x000000,  // 8 window text
        0xFFFFFF,  // 9 caption text
        0xC0C0C0,  // 10 active border
        0xC0C0C0,  // 11 inactive border
        0x808080,  // 12 application workspace
        0x800000,  // 13 highlight
        0xFFFFFF,  // 14 highlight text
        0xC0C0C0,  // 15 button face
        0x808080,  // 16 button shadow
        0x808080,  // 17 grey text
        0x000000,  // 18 button text
    };
    // Widening before the negation keeps the smallest int32_t from overflowing. clWindow (-6)
    // becomes index 5, white; -20 becomes 19, one past the table, and falls through to black.
    const int64_t index = -static_cast<int64_t>(color) - 1;
    if (index < static_cast<int64_t>(sizeof kSystem / sizeof kSystem[0])) return kSystem[index];
    return 0;
}

std::string ColorToString(TColor color) {
    switch (color) {
    case clBlack: return "clBlack";
    case clWhite: return "clWhite";
    case clActiveCaption: return "clActiveCaption";
    case clWindow: return "clWindow";
    case clBtnFace: return "clBtnFace";
    default: break;
    }
    // System colours without a case above print as plain decimals, so clBtnText gives "-19", while
    // clNavy gives "$00800000".
    if (color < 0) return std::to_string(color);
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

char AcceleratorOf(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return UpperAscii(caption[i + 1]);
    }
    return 0;
}

std::string StripAccelerator(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            // The character after the mark is copied without being examined, which is how "&&"
            // yields one '&'. A trailing '&' is dropped.
            if (i + 1 < caption.size()) out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

// ---- label, buttons, canvas

void TLabel::SetCaption(const std::string& text) {
    // The text is stored before the notice goes out, because a backend may read Caption() from
    // inside FormChanged, as the terminal one does.
    caption_ = text;
    owner_.Changed(TFormChange::Label1);
}

void TButton::SetCaption(const std::string& text) {
    caption_ = text;
    owner_.Changed(number_ == 1 ? TFormChange::Button1 : TFormChange::Button2);
}

void TButton::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // Sent even when the value is the same; the terminal backend compares its button line with the
    // last one before printing.
    owner_.Changed(number_ == 1 ? TFormChange::Button1 : TFormChange::Button2);
}

void TButton::SetDefault(bool value) {
    default_ = value;
    owner_.Changed(number_ == 1 ? TFormChange::Button1 : TFormChange::Button2);
}

bool TButton::Focused() const { return owner_.focus_ == number_; }

void TButton::SetFocus() {
    // Focus is a single number held by the form, so giving it to one button takes it from the
    // other. Enabled() is not checked here; callers that care test it first.
    owner_.focus_ = number_;
    owner_.Changed(TFormChange::Focus);
}

void TButton::Click() {
    // The OnClick test matters because calling an empty std::function throws.
    if (!enabled_ || !owner_.visible_ || !OnClick || owner_.application_.Terminated()) return;
    // A copy: the handler may run long and pump, and must not see its own target replaced.
    const auto handler = OnClick;
    handler();
}

void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // Pen and Brush are taken as they stand at this call, so set them beforehand.
    owner_.application_.Backend().Rectangle(owner_, TRect{X1, Y1, X2, Y2}, Pen, Brush);
}

// ---- form

TForm::TForm(TApplication& application)
    : Label1(*this), Button1(*this, 1), Button2(*this, 2), Canvas(*this), application_(application) {
    // Written straight to the fields, so no change notices go out for a form still under
    // construction.
    Button1.caption_ = layout::Button1Caption;
    Button1.default_ = true;
    Button2.caption_ = layout::Button2Caption;
    // Later forms leave this alone, but once the main form is destroyed the next one created takes
    // its place.
    if (!application_.main_form_) application_.main_form_ = this;
}

TForm::~TForm() {
    // Lets the backend drop its pointer while the form's members still exist.
    application_.Backend().FormDestroyed(*this);
    if (application_.main_form_ == this) application_.main_form_ = nullptr;
}

void TForm::SetCaption(const std::string& text) {
    caption_ = text;
    Changed(TFormChange::Caption);
}

void TForm::Show() {
    // A repeated Show sends no second notice, so the terminal backend does not print the window
    // again.
    if (visible_) return;
    visible_ = true;
    Changed(TFormChange::Visible);
}

void TForm::Close() {
    if (OnCloseQuery) {
        const auto query = OnCloseQuery;  // a copy: the handler may rebind it
        if (!query()) return;
    }
    if (application_.main_form_ == this) application_.Terminate();
}

void TForm::KeyPress(char key) {
    if (key == '\r' || key == '\n') {
        (focus_ == 2 ? Button2 : Button1).Click();
        return;
    }
    if (key == '\t') {
        TButton& other = focus_ == 1 ? Button2 : Button1;
        if (other.Enabled()) other.SetFocus();
        return;
    }
    if (key == 27 || key == 0) return;
    const char upper = UpperAscii(key);
    if (Button1.Accelerator() == upper)
        Button1.Click();
    else if (Button2.Accelerator() == upper)
        Button2.Click();
}

void TForm::Changed(TFormChange what) { application_.Backend().FormChanged(*this, what); }

// ---- the dialog's rules for what a backend reads

void TUiBackend::Deliver(TForm& form, TUiInput input) {
    if (InputClosed()) return;
    TButton& named = input.Value == 2 ? form.Button2 : form.Button1;
    switch (input.Kind) {
    case TUiInput::TKind::Click: named.Click(); break;
    case TUiInput::TKind::Focus:
        if (named.Enabled()) named.SetFocus();
        break;
    case TUiInput::TKind::Key: form.KeyPress(static_cast<char>(input.Value)); break;
    case TUiInput::TKind::Close: form.Close(); break;
    }
}

const TBoxButtons& BoxButtonsOf(uint16_t flags) {
    // Constant tables, which a linker drops with the function from a program that shows no
    // box of its own.
    static constexpr TBoxButtons kOk{{{"OK", kIdOk}, {nullptr, 0}}, 1, kIdOk};
    static constexpr TBoxButtons kOkCancel{{{"OK", kIdOk}, {"Cancel", kIdCancel}}, 2, kIdCancel};
    static constexpr TBoxButtons kYesNo{{{"&Yes", kIdYes}, {"&No", kIdNo}}, 2, 0};
    switch (flags & kMbButtonMask) {
    case kMbOkCancel: return kOkCancel;
    case kMbYesNo: return kYesNo;
    default: return kOk;
    }
}

int TBoxButtons::Answer(char key, int focused) const {
    if (key == '\r' || key == '\n') return Choices[focused >= 0 && focused < Count ? focused : 0].Id;
    if (key == 27) return EscapeId;
    const char upper = UpperAscii(key);
    for (int i = 0; i < Count; ++i)
        if (upper != 0 && AcceleratorOf(Choices[i].Caption) == upper) return Choices[i].Id;
    return 0;
}

// ---- screen and application

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    application_.Backend().CursorChanged(cursor);
}

TApplication::TApplication(std::unique_ptr<TUiBackend> backend) : Screen(*this), backend_(std::move(backend)) {
    backend_->Attach(*this);
}

TApplication::~TApplication() = default;

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    backend_->TitleChanged(title);
}

void TApplication::ProcessMessages() {
    // Taken before the pump, so the backend already sees Terminated() and discards queued keys
    // instead of dispatching them.
    TakeStopSignal();
    backend_->ProcessMessages();
}

void TApplication::WaitForEvent(int timeoutMs, intptr_t wakeHandle) {
    TakeStopSignal();
    if (terminated_ && timeoutMs < 0) return;  // an idle wait after the end would never end
    backend_->WaitForEvent(timeoutMs, wakeHandle);
    // Catches a signal that arrived during the wait, so the caller sees Terminated() on return.
    TakeStopSignal();
}

void TApplication::TakeStopSignal() {
    // Once terminated, a signal that is still recorded is not acted on again.
    if (!terminated_ && StopSignal() != 0) Terminate();
}

void TApplication::Run() {
    while (!terminated_) {
        ProcessMessages();
        // A handler run by the pump may have terminated the application, so the flag is tested
        // again before the unlimited wait.
        if (terminated_) break;
        WaitForEvent(-1);
    }
}

void TApplication::Terminate() { terminated_ = true; }

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, uint16_t Flags) {
    // The owner is null when no form exists. Termination does not block the box, so the rest of a
    // run can still report and get an answer.
    return backend_->ShowMessageBox(main_form_, Text, Caption, Flags);
}

}  // namespace presetup
