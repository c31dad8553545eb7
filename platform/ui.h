// The window layer the bootstrapper is written against: an application object with its
// message pump, the screen cursor, one dialog form with a label, two push buttons and a canvas.
//
// The objects hold the state; a backend (platform/ui_backend.h) shows it and feeds user input
// back in. Backends: "headless" (always built; records everything, scripted), "tty", "x11",
// "win32" where built. SelectUiBackend() picks one at start.
//
// Texts are Windows-1252 bytes throughout; each backend converts them for display.
// Everything runs on one thread. Input is dispatched only from inside ProcessMessages,
// WaitForEvent and MessageBox, and handlers may pump again (nested pumps are normal: a click
// handler that pumps can receive further input). Once the application has been told to
// terminate, input is final: the backends hand out no further queued input (pumps still
// repaint, and a message box still takes its answer), and the form's buttons take no press.
//
// Windows sources that include <windows.h> must #undef MessageBox before using this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace presetup {

class TUiBackend;
class TApplication;
class TForm;

// Colours: 0x00BBGGRR, or a system colour -(index + 1) in the Windows system colour table.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clNavy = 0x800000, clSilver = 0xC0C0C0;
constexpr TColor clScrollBar = -1, clBackground = -2, clActiveCaption = -3, clInactiveCaption = -4, clWindow = -6,
                 clWindowText = -9, clCaptionText = -10, clBtnFace = -16, clBtnText = -19;
// The 0x00BBGGRR value of a colour; system colours as the classic Windows scheme has them
// (clActiveCaption is navy).
uint32_t ColorToRGB(TColor color);
// "clActiveCaption", "clWhite", ... for the named constants, else "$00BBGGRR" / the number.
std::string ColorToString(TColor color);

// Screen cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crArrow = -2, crHourGlass = -11;

// Message box flags and answers, with the values Windows gives them (named apart from the
// Windows macros so both can be in one translation unit).
constexpr uint16_t kMbOk = 0x0000, kMbOkCancel = 0x0001, kMbYesNo = 0x0004, kMbIconStop = 0x0010,
                   kMbIconQuestion = 0x0020, kMbIconExclamation = 0x0030, kMbIconInformation = 0x0040,
                   kMbButtonMask = 0x000F, kMbIconMask = 0x00F0;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom are exclusive
    friend bool operator==(const TRect&, const TRect&) = default;
};

// The dialog's design, in pixels at 96 pixels per inch, positions within the client area.
namespace layout {
constexpr int ClientWidth = 325, ClientHeight = 107;
constexpr TRect Label1{24, 10, 24 + 278, 10 + 28};    // word-wrapped, clipped, transparent
constexpr TRect Button1{71, 71, 71 + 89, 71 + 27};    // default button, first in tab order
constexpr TRect Button2{167, 71, 167 + 89, 71 + 27};  // second in tab order; Esc does not press it
// The strip the progress bar is drawn in; the layout keeps it clear of every control.
constexpr TRect ProgressStrip{23, 45, 304, 60};
constexpr const char* FontName = "MS Sans Serif";
constexpr int FontHeight = -11;          // 8 point, black, regular
constexpr TColor Background = clWindow;  // the system window colour
constexpr const char* InitialCaption = "PreSetup";
constexpr const char* Button1Caption = "O&k";
constexpr const char* Button2Caption = "Abbr";
}  // namespace layout

// The letter an "&" marks in a caption, upper-cased; 0 when there is none ("&&" is a literal
// ampersand and marks nothing).
char AcceleratorOf(const std::string& caption);
// The caption without its accelerator marks ("Can&celar" -> "Cancelar", "a&&b" -> "a&b").
std::string StripAccelerator(const std::string& caption);

class TLabel {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);

private:
    friend class TForm;
    explicit TLabel(TForm& owner) : owner_(owner) {}
    TForm& owner_;
    std::string caption_;
};

class TButton {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // The default button is the one Enter presses when no other button has the focus.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Focused() const;
    void SetFocus();
    char Accelerator() const { return AcceleratorOf(caption_); }

    std::function<void()> OnClick;
    // A press (by the user or a backend): runs OnClick when the button is enabled, its form
    // is shown and the application has not been told to terminate; otherwise it is ignored.
    void Click();

private:
    friend class TForm;
    TButton(TForm& owner, int number) : owner_(owner), number_(number) {}
    TForm& owner_;
    int number_;
    std::string caption_;
    bool enabled_ = true;
    bool default_ = false;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

struct TBrush {
    TColor Color = clWhite;
};

// Draws straight onto the form's client area; nothing is kept or repainted by the form.
class TCanvas {
public:
    TPen Pen;      // 1-pixel black by default
    TBrush Brush;  // solid white by default
    // Outline in the pen, inside in the brush; X2 and Y2 are exclusive.
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

private:
    friend class TForm;
    explicit TCanvas(TForm& owner) : owner_(owner) {}
    TForm& owner_;
};

// What changed on a form, for TUiBackend::FormChanged.
enum class TFormChange { Caption, Label1, Button1, Button2, Focus, Visible };

// The dialog: client area, label and buttons as the layout table places them.
// Button1 is created as the default button with the focus and caption "O&k"; Button2 with
// "Abbr"; the caption is "PreSetup".
class TForm {
public:
    explicit TForm(TApplication& application);
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    virtual ~TForm();

    TLabel Label1;
    TButton Button1;
    TButton Button2;
    TCanvas Canvas;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    bool Visible() const { return visible_; }
    // Shows the window (centred on the screen).
    void Show();
    // Closing the main form tells the application to terminate; the window stays shown until
    // the form is destroyed, so the rest of the run and its message boxes keep their window.
    // Every close goes through here (the close box, the system menu, Alt+F4, a backend whose
    // input has ended), and OnCloseQuery, when bound, decides first.
    void Close();
    // Asked before a close: false turns it away, and the form and the application go on as if
    // none had been asked for.
    std::function<bool()> OnCloseQuery;
    // A key typed in the dialog: '\r' presses the focused button, Tab ('\t') moves the focus
    // to the other button when that one is enabled, Esc (27) does nothing, another character
    // presses the button whose accelerator it is (either case).
    void KeyPress(char key);
    // 1 or 2: the button with the focus.
    int FocusedButton() const { return focus_; }

    TApplication& Application() const { return application_; }

private:
    friend class TButton;
    friend class TLabel;
    friend class TCanvas;
    void Changed(TFormChange what);

    TApplication& application_;
    std::string caption_ = layout::InitialCaption;
    bool visible_ = false;
    int focus_ = 1;
};

// The screen cursor, over all of the program's windows.
class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    friend class TApplication;
    explicit TScreen(TApplication& application) : application_(application) {}
    TApplication& application_;
    TCursor cursor_ = crDefault;
};

class TApplication {
public:
    // REQUIRES: backend is not null.
    explicit TApplication(std::unique_ptr<TUiBackend> backend);
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    TScreen Screen;

    // The name of the running program in the system's task list.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);

    // The first form created; closing it terminates the application.
    TForm* MainForm() const { return main_form_; }

    // Handles every pending message and returns; never blocks. A stop signal received since
    // the last pump tells the application to terminate, here and in WaitForEvent.
    void ProcessMessages();
    // Blocks until a message is pending, wakeHandle becomes ready (POSIX: a readable file
    // descriptor such as a pidfd; Windows: a waitable handle; -1 for none), or timeoutMs
    // milliseconds pass (-1: no limit, the program is idle waiting for the user). Handles
    // nothing itself: follow it with ProcessMessages.
    void WaitForEvent(int timeoutMs, intptr_t wakeHandle = -1);
    // The message loop: pumps and waits until the application is told to terminate.
    void Run();

    void Terminate();
    bool Terminated() const { return terminated_; }

    // A modal box owned by the main form (its windows take no input until it is answered).
    // Returns the button pressed (kIdOk, ...).
    int MessageBox(const std::string& Text, const std::string& Caption, uint16_t Flags);

    TUiBackend& Backend() { return *backend_; }

private:
    friend class TForm;
    // A stop signal (platform/stop_signals.h) that came in tells the application to terminate.
    void TakeStopSignal();

    std::unique_ptr<TUiBackend> backend_;
    std::string title_;
    TForm* main_form_ = nullptr;
    bool terminated_ = false;
};

}  // namespace presetup
