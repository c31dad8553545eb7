#include "platform/x11/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

#include "platform/dos_path.h"
#include "platform/stop_signals.h"
#include "platform/x11/fltk_message_box.h"
#include "platform/x11/fltk_text.h"

// FLTK's headers bring in Xlib, whose event and button macros would replace the form's names.
#undef Button1
#undef Button2
#undef KeyPress

namespace presetup::x11 {

namespace {

constexpr int kFontSize = 11;  // "MS Sans Serif" 8 point is 11 pixels high at 96 dpi

Fl_Color ToFl(TColor color) {
    const uint32_t rgb = ColorToRGB(color);  // 0x00BBGGRR
    return fl_rgb_color(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

struct TDrawn {
    TRect rect;
    Fl_Color pen;
    int penWidth;
    Fl_Color brush;
};

void Paint(const TDrawn& d) {
    // X coordinates are 16 bits wide: a rectangle far beyond the window would wrap around.
    // Cut it to one pixel around the client area, so its cut edges fall outside and only the
    // edges that really lie inside are drawn.
    TRect r = d.rect;
    r.Left = std::max(r.Left, -1);
    r.Top = std::max(r.Top, -1);
    r.Right = std::min(r.Right, layout::ClientWidth + 1);
    r.Bottom = std::min(r.Bottom, layout::ClientHeight + 1);
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    fl_color(d.brush);
    fl_rectf(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    fl_color(d.pen);
    // The outline lies inside the rectangle, as wide as the pen (never wider than half of it).
    for (int i = 0; i < d.penWidth && 2 * i < r.Right - r.Left && 2 * i < r.Bottom - r.Top; ++i)
        fl_rect(r.Left + i, r.Top + i, r.Right - r.Left - 2 * i, r.Bottom - r.Top - 2 * i);
}

bool operator==(const TDrawn& a, const TDrawn& b) {
    return a.rect == b.rect && a.pen == b.pen && a.penWidth == b.penWidth && a.brush == b.brush;
}

bool Covers(const TRect& outer, const TRect& inner) {
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

}  // namespace

// The label: a transparent box whose "&" marks the next letter, as a dialog label does.
class TLabelBox : public Fl_Box {
public:
    TLabelBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) { set_flag(SHORTCUT_LABEL); }
};

class TPushButton : public Fl_Button {
public:
    TPushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    bool isDefault = false;

    void draw() override {
        Fl_Button::draw();
        if (!isDefault) return;
        fl_color(FL_BLACK);  // the default button's heavy frame
        fl_rect(x(), y(), w(), h());
    }
    // Keys are the dialog's business, not the button's.
    int handle(int event) override {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) return 0;
        return Fl_Button::handle(event);
    }
};

class TFltkBackend::TDialog : public Fl_Window {
public:
    explicit TDialog(TFltkBackend& backend)
        : Fl_Window(layout::ClientWidth, layout::ClientHeight),
          label(layout::Label1.Left, layout::Label1.Top, layout::Label1.Right - layout::Label1.Left,
                layout::Label1.Bottom - layout::Label1.Top),
          button1(layout::Button1.Left, layout::Button1.Top, layout::Button1.Right - layout::Button1.Left,
                  layout::Button1.Bottom - layout::Button1.Top),
          button2(layout::Button2.Left, layout::Button2.Top, layout::Button2.Right - layout::Button2.Left,
                  layout::Button2.Bottom - layout::Button2.Top),
          backend_(backend) {
        end();
        color(ToFl(layout::Background));  // white: the window colour of the classic scheme
        size_range(w(), h(), w(), h());   // fixed dialog border
        label.box(FL_NO_BOX);
        label.labelsize(kFontSize);
        label.labelcolor(FL_BLACK);
        label.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        for (TPushButton* button : {&button1, &button2}) {
            button->labelsize(kFontSize);
            button->color(ToFl(clBtnFace));
        }
        button1.callback([](Fl_Widget*, void* self) { static_cast<TDialog*>(self)->Press(1); }, this);
        button2.callback([](Fl_Widget*, void* self) { static_cast<TDialog*>(self)->Press(2); }, this);
        callback(
            [](Fl_Widget*, void* self) {
                // FLTK calls this for the close box and for Esc; Esc does nothing in this dialog.
                if ((Fl::event() == FL_KEYBOARD || Fl::event() == FL_SHORTCUT) && Fl::event_key() == FL_Escape) return;
                static_cast<TDialog*>(self)->backend_.Post({TUiInput::TKind::Close});
            },
            this);
    }

    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Key()) return 1;
        return Fl_Window::handle(event);
    }

    void draw() override {
        Fl_Window::draw();
        for (const TDrawn& d : drawn) Paint(d);
    }

    // Draws onto the window now and remembers it for the next expose. The progress bar's
    // edge moves by well under a pixel per block: a rectangle just like the last one drawn
    // would change nothing on the screen, and is left out.
    void Draw(const TDrawn& d) {
        if (!drawn.empty() && drawn.back() == d) return;
        std::erase_if(drawn, [&](const TDrawn& old) { return Covers(d.rect, old.rect); });
        drawn.push_back(d);
        if (!shown()) return;
        make_current();
        Paint(d);
        FlushDisplay();
    }

    TLabelBox label;
    TPushButton button1;
    TPushButton button2;
    std::vector<TDrawn> drawn;

private:
    // A mouse press gives the button the focus, then presses it.
    void Press(int number) {
        backend_.Post({TUiInput::TKind::Focus, number});
        backend_.Post({TUiInput::TKind::Click, number});
    }

    // The dialog's keys; true when the key was one of them.
    bool Key() {
        const int key = Fl::event_key();
        const int state = Fl::event_state();
        if (key == FL_Escape) return true;
        // Space presses the focused button as Enter does; the arrows move the focus as Tab.
        if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
            backend_.Post({TUiInput::TKind::Key, '\r'});
            return true;
        }
        if (key == FL_Tab || key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down) {
            backend_.Post({TUiInput::TKind::Key, '\t'});
            return true;
        }
        if (state & (FL_CTRL | FL_META)) return false;
        const std::optional<std::string> typed = dos::Utf8ToCp1252(Fl::event_text());
        if (!typed || typed->size() != 1) return false;
        backend_.Post({TUiInput::TKind::Key, (*typed)[0]});
        return true;
    }

    TFltkBackend& backend_;
};

TFltkBackend::TFltkBackend() {
    Fl::visual(FL_RGB);
    Fl::background(0xC0, 0xC0, 0xC0);
}

TFltkBackend::~TFltkBackend() {
    if (dialog_) dialog_->hide();
    dialog_.reset();
    Fl::check();
}

void TFltkBackend::Post(TUiInput input) {
    if (!InputClosed()) pending_.push_back(input);
}

void TFltkBackend::TitleChanged(const std::string& title) {
    title_ = PlainText(title);
    if (!dialog_) return;
    dialog_->iconlabel(title_.c_str());  // (FLTK writes WM_NAME again here)
    if (form_) SetLatin1Name(*dialog_, form_->Caption());
}

void TFltkBackend::CreateDialog(TForm& form) {
    form_ = &form;
    dialog_ = std::make_unique<TDialog>(*this);
    for (TFormChange what : {TFormChange::Caption, TFormChange::Label1, TFormChange::Button1, TFormChange::Button2})
        FormChanged(form, what);
    if (!title_.empty()) dialog_->iconlabel(title_.c_str());
    dialog_->xclass("PreSetup");
    dialog_->position(Fl::x() + (Fl::w() - dialog_->w()) / 2, Fl::y() + (Fl::h() - dialog_->h()) / 2);
    dialog_->show();
    UseDialogFrame(*dialog_);
    SetLatin1Name(*dialog_, form.Caption());
    dialog_->cursor(busy_ ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    FormChanged(form, TFormChange::Focus);
    Fl::check();
}

void TFltkBackend::FormChanged(TForm& form, TFormChange what) {
    if (what == TFormChange::Visible) {
        if (form.Visible()) {
            if (!dialog_ || form_ != &form)
                CreateDialog(form);
            else
                dialog_->show();
        } else if (dialog_ && form_ == &form) {
            dialog_->hide();
            Fl::check();
        }
        return;
    }
    if (!dialog_ || form_ != &form) return;  // shown with everything when it becomes visible
    TDialog& d = *dialog_;
    switch (what) {
    case TFormChange::Caption:
        d.copy_label(PlainText(form.Caption()).c_str());
        SetLatin1Name(d, form.Caption());
        break;
    case TFormChange::Label1: d.label.copy_label(WidgetText(form.Label1.Caption()).c_str()); break;
    case TFormChange::Button1:
    case TFormChange::Button2: {
        TButton& button = what == TFormChange::Button1 ? form.Button1 : form.Button2;
        TPushButton& widget = what == TFormChange::Button1 ? d.button1 : d.button2;
        widget.copy_label(WidgetText(button.Caption()).c_str());
        widget.isDefault = button.Default();
        if (button.Enabled())
            widget.activate();
        else
            widget.deactivate();
        widget.redraw();
        break;
    }
    case TFormChange::Focus:
        if (d.shown()) {
            TPushButton& widget = form.FocusedButton() == 2 ? d.button2 : d.button1;
            if (widget.active()) Fl::focus(&widget);
        }
        break;
    case TFormChange::Visible: break;
    }
}

void TFltkBackend::FormDestroyed(TForm& form) {
    if (form_ != &form) return;
    form_ = nullptr;
    pending_.clear();
    if (dialog_) dialog_->hide();
    dialog_.reset();
}

void TFltkBackend::CursorChanged(TCursor cursor) {
    busy_ = cursor == crHourGlass;
    if (dialog_ && dialog_->shown()) {
        dialog_->cursor(busy_ ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
        FlushDisplay();
    }
}

void TFltkBackend::Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) {
    if (!dialog_ || form_ != &form) return;
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    dialog_->Draw(TDrawn{rect, ToFl(pen.Color), pen.Width < 1 ? 0 : pen.Width, ToFl(brush.Color)});
}

int TFltkBackend::ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) {
    Fl_Window* window = (owner && owner == form_ && dialog_) ? dialog_.get() : nullptr;
    return RunMessageBox(window, text, caption, flags, busy_);
}

void TFltkBackend::Dispatch() {
    // Each input may run a long handler that pumps again: take it off the queue first, so
    // the nested pumps go on with the next one.
    if (InputClosed()) pending_.clear();
    while (!pending_.empty() && form_ && !InputClosed()) {
        const TUiInput input = pending_.front();
        pending_.pop_front();
        Deliver(*form_, input);
    }
}

void TFltkBackend::ProcessMessages() {
    // During a run the pump comes after every block and almost always finds nothing: then it
    // costs one look at the connection, where a full check costs several system calls.
    if (!pending_.empty() || Fl::damage() || EventsWaiting()) Fl::check();
    Dispatch();
}

void TFltkBackend::WaitForEvent(int timeoutMs, intptr_t wakeHandle) {
    if (!pending_.empty()) return;
    const int fd = static_cast<int>(wakeHandle);
    const int stop = StopWakeHandle();
    if (fd >= 0)
        Fl::add_fd(
            fd, FL_READ, [](FL_SOCKET, void*) {}, nullptr);
    if (stop >= 0 && stop != fd)
        Fl::add_fd(
            stop, FL_READ, [](FL_SOCKET, void*) {}, nullptr);
    if (timeoutMs < 0)
        Fl::wait();
    else
        Fl::wait(timeoutMs / 1000.0);
    if (stop >= 0 && stop != fd) Fl::remove_fd(stop, FL_READ);
    if (fd >= 0) Fl::remove_fd(fd, FL_READ);
}

}  // namespace presetup::x11
