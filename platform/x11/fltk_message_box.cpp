#include "platform/x11/fltk_message_box.h"

// Before FLTK: its double-buffered window pulls in Xlib, whose macros clash with these names.
#include "platform/stop_signals.h"
#include "platform/ui_backend.h"
#include "platform/x11/fltk_text.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <vector>

namespace presetup::x11 {

namespace {

constexpr int kFontSize = 11;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 8;
constexpr int kMaxTextWidth = 420;

// The icon of the flags, drawn in the classic shapes and colours.
class TIcon : public Fl_Widget {
public:
    TIcon(int x, int y, uint16_t kind) : Fl_Widget(x, y, kIconSize, kIconSize), kind_(kind) {}

    void draw() override {
        const int cx = x() + w() / 2;
        // The starting values are those of the exclamation triangle; the round icons replace all
        // three. A kind that is neither stop nor question gets the "i".
        const char* mark = "!";
        Fl_Color fill = FL_YELLOW, ink = FL_BLACK;
        if (kind_ == kMbIconExclamation) {
            fl_color(fill);
            fl_polygon(cx, y() + 1, x() + w() - 1, y() + h() - 2, x() + 1, y() + h() - 2);
            fl_color(FL_BLACK);
            fl_loop(cx, y() + 1, x() + w() - 1, y() + h() - 2, x() + 1, y() + h() - 2);
        } else {
            if (kind_ == kMbIconStop) {
                fill = FL_RED;
                ink = FL_WHITE;
                mark = "X";
            } else if (kind_ == kMbIconQuestion) {
                fill = fl_rgb_color(0, 0, 160);
                ink = FL_WHITE;
                mark = "?";
            } else {
                fill = fl_rgb_color(0, 0, 160);
                ink = FL_WHITE;
                mark = "i";
            }
            fl_color(fill);
            fl_pie(x(), y(), w(), h(), 0, 360);
            fl_color(FL_BLACK);
            fl_arc(x(), y(), w(), h(), 0, 360);
        }
        fl_color(ink);
        fl_font(FL_HELVETICA_BOLD, 20);
        // The triangle is widest at the bottom, so its mark is moved 6 pixels down to sit in the
        // body; in the circles it is centred.
        fl_draw(mark, x(), y() + (kind_ == kMbIconExclamation ? 6 : 0), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
    }

private:
    uint16_t kind_;
};

class TBoxWindow : public Fl_Double_Window {
public:
    TBoxWindow(int w, int h, const TBoxButtons& buttons) : Fl_Double_Window(w, h), buttons_(buttons) {}

    // 0 means not answered yet, so no choice may use 0 as its id.
    int answer = 0;

    // Enter, Esc and the accelerators answer as the box's rules say; Tab is FLTK's.
    int handle(int event) override {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            const int key = Fl::event_key();
            char typed = 0;
            if (key == FL_Enter || key == FL_KP_Enter)
                typed = '\r';
            else if (key == FL_Escape)
                typed = 27;
            else if (Fl::event_length() == 1 && !(Fl::event_state() & (FL_CTRL | FL_META)))
                typed = Fl::event_text()[0];
            const int id = typed ? buttons_.Answer(typed, Focused()) : 0;
            if (id) answer = id;
            // Esc is the box's even where it answers nothing.
            if (id || typed == 27) return 1;
        }
        return Fl_Double_Window::handle(event);
    }

    std::vector<Fl_Button*> widgets;

private:
    // The button with the focus, the first one unless the user moved it.
    int Focused() const {
        for (size_t i = 0; i < widgets.size(); ++i)
            if (Fl::focus() == widgets[i]) return static_cast<int>(i);
        return 0;
    }

    const TBoxButtons& buttons_;
};

}  // namespace

int RunMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, uint16_t flags,
                  bool busyCursor) {
    const TBoxButtons buttons = BoxButtonsOf(flags);
    const uint16_t icon = flags & kMbIconMask;
    const std::string shown = WidgetText(text);

    fl_font(FL_HELVETICA, kFontSize);
    int textW = kMaxTextWidth, textH = 0;
    fl_measure(shown.c_str(), textW, textH, 0);
    if (textW > kMaxTextWidth) {  // a single word longer than the line: wrap anyway
        textW = kMaxTextWidth;
    }
    textW = std::max(textW, 60);
    textH = std::max(textH, kFontSize + 4);

    const int iconW = icon ? kIconSize + kMargin : 0;
    const int contentH = std::max(textH, icon ? kIconSize : 0);
    const int count = buttons.Count;
    const int buttonsW = count * kButtonWidth + (count - 1) * kButtonGap;
    const int w = std::max(kMargin + iconW + textW + kMargin, kMargin + buttonsW + kMargin);
    const int h = kMargin + contentH + kMargin + kButtonHeight + kMargin;

    TBoxWindow box(w, h, buttons);
    const std::string title = PlainText(caption);
    box.copy_label(title.c_str());
    std::unique_ptr<TIcon> iconWidget;
    if (icon) iconWidget = std::make_unique<TIcon>(kMargin, kMargin, icon);
    Fl_Box message(kMargin + iconW, kMargin + (contentH - textH) / 2, textW, textH);
    message.copy_label(shown.c_str());
    message.labelsize(kFontSize);
    message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    std::vector<std::unique_ptr<Fl_Button>> owned;
    int bx = (w - buttonsW) / 2;
    for (int i = 0; i < count; ++i) {
        const TBoxButtons::TChoice& choice = buttons.Choices[i];
        owned.push_back(std::make_unique<Fl_Button>(bx, h - kMargin - kButtonHeight, kButtonWidth, kButtonHeight));
        Fl_Button& button = *owned.back();
        button.label(choice.Caption);
        button.labelsize(kFontSize);
        button.callback(
            [](Fl_Widget* widget, void* id) {
                static_cast<TBoxWindow*>(widget->window())->answer = static_cast<int>(reinterpret_cast<intptr_t>(id));
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(choice.Id)));
        box.widgets.push_back(&button);
        bx += kButtonWidth + kButtonGap;
    }
    box.end();
    box.callback(
        [](Fl_Widget* widget, void* escapeId) {
            // The close box and Esc, which FLTK reports the same way.
            const int id = static_cast<int>(reinterpret_cast<intptr_t>(escapeId));
            if (id) static_cast<TBoxWindow*>(widget)->answer = id;
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(buttons.EscapeId)));
    box.set_modal();
    if (owner && owner->shown()) {
        box.position(owner->x() + (owner->w() - w) / 2, owner->y() + (owner->h() - h) / 2);
    } else {
        box.position(Fl::x() + (Fl::w() - w) / 2, Fl::y() + (Fl::h() - h) / 2);
    }
    box.show();
    box.cursor(busyCursor ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    Fl::focus(box.widgets.front());
    // A stop signal ends the wait as OK would: the run then ends as a cancelled one.
    const int stop = StopWakeHandle();
    if (stop >= 0)
        Fl::add_fd(
            stop, FL_READ, [](FL_SOCKET, void*) {}, nullptr);
    while (box.answer == 0 && box.shown() && StopSignal() == 0) Fl::wait();
    if (stop >= 0) Fl::remove_fd(stop, FL_READ);
    box.hide();
    Fl::check();
    return box.answer ? box.answer : buttons.Choices[0].Id;
}

}  // namespace presetup::x11
