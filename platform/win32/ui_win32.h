// The Win32 window backend: the dialog as a plain Win32 window laid out in pixels.
//
// Needs: user32, gdi32, comctl32 (the application manifest selects common controls 6).
// Guarantees:
//   - the window has a fixed dialog border and the system menu only; its client area is the
//     layout's 325 x 107 pixels at 96 DPI, centred on the screen's work area; the controls sit
//     where the layout table puts them, created in tab order (Button1, then Button2);
//   - at another DPI (the window's own where the system has per-monitor scaling, else the
//     system's) every rectangle of the layout, the canvas's rectangles and pens and the font
//     are scaled by DPI / 96, the TrueType face taking the bitmap font's place; a move to a
//     monitor of another DPI lays the window out again (WM_DPICHANGED);
//   - the label's text is in the system's window text colour on the window colour;
//   - once the application is told to terminate, queued keys, mouse input and button commands
//     are dropped (the window still paints);
//   - messages are pumped through IsDialogMessage, so Enter presses the default (or focused)
//     button, Tab moves the focus, a caption's accelerator letter presses its button, and Esc
//     does nothing;
//   - texts (Windows-1252) reach Windows through the wide API after conversion, so they show
//     correctly whatever the system's code page;
//   - rectangles are drawn at once with Rectangle on the window's DC; nothing is repainted;
//   - message boxes are owned by the window and disable it while up;
//   - the hourglass is kept over every window of the program while it is the screen cursor;
//   - at 96 DPI "MS Sans Serif" at height -11 where installed, else a modern sans serif at that
//     height.
// Windows sources that include this header see <windows.h> with MessageBox undefined.
#pragma once

#include <windows.h>
#undef MessageBox

#include <string>

#include "platform/ui_backend.h"

namespace presetup {

class TWin32Backend : public TUiBackend {
public:
    TWin32Backend();
    ~TWin32Backend() override;

    // The windows, for tests: null before the form is first shown.
    HWND Window() const { return window_; }
    HWND Control(TFormChange which) const;  // Label1, Button1 or Button2
    // The face name of the font the dialog uses.
    std::wstring FontFace() const { return face_; }
    // The DPI the window is laid out for.
    UINT Dpi() const { return dpi_; }

    // TUiBackend
    const char* Name() const override { return "win32"; }
    // (No TitleChanged: the dialog is the program's only top-level window, so the task list
    // shows its caption; there is no separate application window to carry the title.)
    void FormChanged(TForm& form, TFormChange what) override;
    void FormDestroyed(TForm& form) override;
    void CursorChanged(TCursor cursor) override;
    void Rectangle(TForm& form, const TRect& rect, const TPen& pen, const TBrush& brush) override;
    int ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) override;
    void ProcessMessages() override;
    void WaitForEvent(int timeoutMs, intptr_t wakeHandle) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Create(TForm& form);
    // Sizes the window (centred, or at the system's suggested place), its controls and font.
    void ApplyDpi(UINT dpi, const RECT* suggested);
    int Scaled(int designed) const;
    void Destroy();
    void ApplyButton(TForm& form, int number);
    void ApplyDefault(TForm& form);

    TForm* form_ = nullptr;
    HWND window_ = nullptr;
    HWND label_ = nullptr;
    HWND button1_ = nullptr;
    HWND button2_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring face_;
    UINT dpi_ = 96;
    TCursor cursor_ = crDefault;
    bool syncing_focus_ = false;
};

}  // namespace presetup
