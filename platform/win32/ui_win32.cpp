// The Win32 window backend. The window is a private dialog class (DLGWINDOWEXTRA, default
// processing by DefDlgProc) created with CreateWindowEx, so the dialog manager gives Tab,
// Enter, the default button and the accelerators their usual meaning, while the layout stays
// the program's own, in pixels at 96 DPI and scaled by the window's DPI / 96 elsewhere.
#include "platform/win32/ui_win32.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace presetup {

namespace {

constexpr wchar_t kClassName[] = L"PreSetupForm";
constexpr int kIdLabel1 = 100, kIdButton1 = 101, kIdButton2 = 102;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
constexpr UINT kDesignDpi = 96;  // the DPI the layout table's pixels are for

COLORREF ColorRefOf(TColor color) {
    if (color < 0) return GetSysColor(-color - 1);  // clActiveCaption = -3 -> COLOR_ACTIVECAPTION
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

LPCWSTR CursorResource(TCursor cursor) {
    switch (cursor) {
    case crHourGlass: return IDC_WAIT;
    default: return IDC_ARROW;
    }
}

int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The DPI calls of Windows 10 1607 and later, looked up at run time so that older systems,
// which scale by the system DPI alone, still start the program.
struct TDpiCalls {
    UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

const TDpiCalls& DpiCalls() {
    static const TDpiCalls calls = [] {
        TDpiCalls found;
        if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
            // Through void*: a FARPROC is a function of no arguments.
            found.GetDpiForWindow = reinterpret_cast<decltype(found.GetDpiForWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
            found.AdjustWindowRectExForDpi = reinterpret_cast<decltype(found.AdjustWindowRectExForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
        }
        return found;
    }();
    return calls;
}

UINT SystemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

UINT WindowDpi(HWND window) {
    if (DpiCalls().GetDpiForWindow)
        if (const UINT dpi = DpiCalls().GetDpiForWindow(window)) return dpi;
    return SystemDpi();
}

bool FontInstalled(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, FoundFont, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The designed face where the system has it; later systems dropped the old bitmap font, and
// then a sans serif of their own takes its place at the same pixel height. A bitmap font has
// one size only: a scaled window takes the TrueType face of the same family first.
std::wstring ChooseFace(bool scaled) {
    const std::wstring designed = win32::Widen(layout::FontName);
    if (!scaled && FontInstalled(designed.c_str())) return designed;
    for (const wchar_t* face : {L"Microsoft Sans Serif", L"Tahoma", L"Segoe UI", L"Arial"})
        if (FontInstalled(face)) return face;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return metrics.lfMessageFont.lfFaceName;
    return designed;
}

bool RegisterFormClass(HINSTANCE instance, WNDPROC proc) {
    static const bool registered = [&] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hInstance = instance;
        // The program's own icon (resource 1, platform/win32/program.rc.in), else the system's.
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

int IdOf(TFormChange which) {
    switch (which) {
    case TFormChange::Label1: return kIdLabel1;
    case TFormChange::Button1: return kIdButton1;
    case TFormChange::Button2: return kIdButton2;
    default: return 0;
    }
}

}  // namespace

TWin32Backend::TWin32Backend() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

TWin32Backend::~TWin32Backend() { Destroy(); }

HWND TWin32Backend::Control(TFormChange which) const {
    switch (IdOf(which)) {
    case kIdLabel1: return label_;
    case kIdButton1: return button1_;
    case kIdButton2: return button2_;
    default: return nullptr;
    }
}

void TWin32Backend::Create(TForm& form) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterFormClass(instance, &WindowProc)) return;
    form_ = &form;

    // Placed and sized by ApplyDpi once the window exists and knows its monitor's DPI.
    window_ = CreateWindowExW(kExStyle, kClassName, win32::Widen(form.Caption()).c_str(), kStyle, 0, 0,
                              layout::ClientWidth, layout::ClientHeight, nullptr, nullptr, instance, this);
    if (!window_) return;
    // Only the close item stays in the system menu of a fixed dialog.
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
        for (UINT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, item, MF_BYCOMMAND);
    }

    // Creation order is tab order: Button1, the label (no tab stop), Button2.
    auto child = [&](const wchar_t* cls, DWORD style, int id) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, nullptr);
    };
    button1_ = child(L"BUTTON", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY, kIdButton1);
    label_ = child(L"STATIC", SS_LEFT, kIdLabel1);
    button2_ = child(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, kIdButton2);
    ApplyDpi(WindowDpi(window_), nullptr);

    SetWindowTextW(label_, win32::Widen(form.Label1.Caption()).c_str());
    ApplyButton(form, 1);
    ApplyButton(form, 2);
    ApplyDefault(form);
}

int TWin32Backend::Scaled(int designed) const { return MulDiv(designed, static_cast<int>(dpi_), kDesignDpi); }

void TWin32Backend::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi;
    RECT frame{0, 0, Scaled(layout::ClientWidth), Scaled(layout::ClientHeight)};
    if (DpiCalls().AdjustWindowRectExForDpi)
        DpiCalls().AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
    else
        AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = 0, y = 0;
    if (suggested) {
        // Moved to a monitor of another DPI: where the system suggests, at our own size.
        x = suggested->left;
        y = suggested->top;
    } else {
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + std::max(0, static_cast<int>(work.right - work.left - width) / 2);
        y = work.top + std::max(0, static_cast<int>(work.bottom - work.top - height) / 2);
    }
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // A frame drawn at another scale than the one asked for (per-monitor scaling without
    // scaled frames, Windows 8.1) leaves the client area off by the difference: take it up.
    RECT client{};
    GetClientRect(window_, &client);
    const int missingWidth = Scaled(layout::ClientWidth) - client.right;
    const int missingHeight = Scaled(layout::ClientHeight) - client.bottom;
    if (missingWidth != 0 || missingHeight != 0)
        SetWindowPos(window_, nullptr, 0, 0, width + missingWidth, height + missingHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    face_ = ChooseFace(dpi != kDesignDpi);
    HFONT old = font_;
    font_ =
        CreateFontW(Scaled(layout::FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face_.c_str());
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const struct {
        HWND control;
        TRect where;
    } controls[] = {{button1_, layout::Button1}, {label_, layout::Label1}, {button2_, layout::Button2}};
    for (const auto& c : controls) {
        SetWindowPos(c.control, nullptr, Scaled(c.where.Left), Scaled(c.where.Top),
                     Scaled(c.where.Right) - Scaled(c.where.Left), Scaled(c.where.Bottom) - Scaled(c.where.Top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c.control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
    if (old) DeleteObject(old);
}

void TWin32Backend::Destroy() {
    if (window_) {
        // Nothing may reach a form that is going away.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    window_ = label_ = button1_ = button2_ = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    form_ = nullptr;
}

void TWin32Backend::ApplyButton(TForm& form, int number) {
    HWND h = number == 1 ? button1_ : button2_;
    const TButton& button = number == 1 ? form.Button1 : form.Button2;
    if (!h) return;
    SetWindowTextW(h, win32::Widen(button.Caption()).c_str());
    EnableWindow(h, button.Enabled());
}

void TWin32Backend::ApplyDefault(TForm& form) {
    if (!window_) return;
    // The dialog manager keeps the default button's frame and Enter's target from here on.
    const int id = form.Button1.Default() ? kIdButton1 : form.Button2.Default() ? kIdButton2 : 0;
    SendMessageW(window_, DM_SETDEFID, static_cast<WPARAM>(id), 0);
}

void TWin32Backend::FormChanged(TForm& form, TFormChange what) {
    if (what == TFormChange::Visible) {
        if (!form.Visible()) {
            if (window_ && form_ == &form) ShowWindow(window_, SW_HIDE);
            return;
        }
        if (!window_) Create(form);
        if (!window_) {
            // No window can be made (no desktop to show it on): the user could never answer,
            // so the window counts as closed at once rather than waiting for good.
            form.Close();
            return;
        }
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        UpdateWindow(window_);
        FormChanged(form, TFormChange::Focus);
        return;
    }
    if (!window_ || form_ != &form) return;  // applied when the window is created
    switch (what) {
    case TFormChange::Caption: SetWindowTextW(window_, win32::Widen(form.Caption()).c_str()); break;
    case TFormChange::Label1: SetWindowTextW(label_, win32::Widen(form.Label1.Caption()).c_str()); break;
    case TFormChange::Button1:
    case TFormChange::Button2:
        ApplyButton(form, what == TFormChange::Button1 ? 1 : 2);
        ApplyDefault(form);
        break;
    case TFormChange::Focus:
        if (!syncing_focus_) {
            HWND target = form.FocusedButton() == 2 ? button2_ : button1_;
            // Through the dialog manager, so that the default frame follows the focus.
            SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
        }
        break;
    case TFormChange::Visible: break;
    }
}

void TWin32Backend::FormDestroyed(TForm& form) {
    if (form_ == &form) Destroy();
}

void TWin32Backend::CursorChanged(TCursor cursor) {
    cursor_ = cursor;
    SetCursor(LoadCursorW(nullptr, CursorResource(cursor)));
}

void TWin32Backend::Rectangle(TForm& form, const TRect& r, const TPen& pen, const TBrush& brush) {
    if (!window_ || form_ != &form || r.Right <= r.Left || r.Bottom <= r.Top) return;
    HDC dc = GetDC(window_);
    if (!dc) return;
    // Scaled edge by edge, so that rectangles that meet at 96 DPI meet at every DPI; a wider
    // pen stays inside the rectangle, as the 1-pixel one does.
    const int penWidth = std::max(1, Scaled(pen.Width));
    HPEN gdiPen = CreatePen(penWidth > 1 ? PS_INSIDEFRAME : PS_SOLID, penWidth, ColorRefOf(pen.Color));
    HBRUSH gdiBrush = CreateSolidBrush(ColorRefOf(brush.Color));
    HGDIOBJ oldPen = SelectObject(dc, gdiPen);
    HGDIOBJ oldBrush = SelectObject(dc, gdiBrush);
    // GDI's rectangle excludes the right and bottom edges, as the canvas does.
    ::Rectangle(dc, Scaled(r.Left), Scaled(r.Top), Scaled(r.Right), Scaled(r.Bottom));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(gdiBrush);
    DeleteObject(gdiPen);
    ReleaseDC(window_, dc);
    GdiFlush();
}

int TWin32Backend::ShowMessageBox(TForm* owner, const std::string& text, const std::string& caption, uint16_t flags) {
    HWND ownerWindow = owner && owner == form_ ? window_ : nullptr;
    // Without a window to own it, the box still holds every window of the program.
    const UINT modality = ownerWindow ? MB_APPLMODAL : MB_TASKMODAL;
    return MessageBoxW(ownerWindow, win32::Widen(text).c_str(), win32::Widen(caption).c_str(), flags | modality);
}

namespace {

bool IsUserInput(UINT message) {
    // The frame's own mouse messages stay: the window can still be moved.
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

void TWin32Backend::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            if (application_) application_->Terminate();
            continue;
        }
        // Once the application is told to terminate, queued keys and clicks are dropped:
        // painting and the system's own messages go on.
        if (InputClosed() && IsUserInput(msg.message)) continue;
        if (window_ && IsDialogMessageW(window_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TWin32Backend::WaitForEvent(int timeoutMs, intptr_t wakeHandle) {
    HANDLE handle = reinterpret_cast<HANDLE>(wakeHandle);
    const DWORD count = wakeHandle != -1 ? 1 : 0;
    // MWMO_INPUTAVAILABLE: input already in the queue ends the wait too.
    MsgWaitForMultipleObjectsEx(count, count ? &handle : nullptr,
                                timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

LRESULT CALLBACK TWin32Backend::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TWin32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->window_ == hwnd && self->form_) return self->Handle(message, wParam, lParam);
    return DefDlgProcW(hwnd, message, wParam, lParam);
}

LRESULT TWin32Backend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    TForm& form = *form_;
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        const int number = id == kIdButton1 ? 1 : id == kIdButton2 ? 2 : 0;
        if (code == BN_CLICKED && number != 0)
            Deliver(form, {TUiInput::TKind::Click, number});
        else if (code == BN_SETFOCUS && number != 0) {
            // Tab or a click moved the focus: the form learns it without moving it back.
            syncing_focus_ = true;
            Deliver(form, {TUiInput::TKind::Focus, number});
            syncing_focus_ = false;
        }
        // IDCANCEL (Esc) and IDOK without a default button do nothing.
        return 0;
    }
    case WM_CLOSE:
        // The system menu's close and Alt+F4: the form decides (closing the main form ends
        // the program); the window itself is destroyed with the form.
        form.Close();
        return 0;
    case WM_CTLCOLORDLG:
        // The dialog manager erases the window with this brush, not the class's.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSTATIC: {
        // The label is transparent on the dialog's window colour, in the text colour that goes
        // with it (black in the default theme; a high-contrast theme may make the window black).
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED:
        // Dragged to a monitor of another scale, or the scale was changed.
        ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETCURSOR:
        if (cursor_ != crDefault && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, CursorResource(cursor_)));
            return TRUE;
        }
        break;
    default: break;
    }
    return DefDlgProcW(window_, message, wParam, lParam);
}

const TUiBackendInfo& UiBackend_win32() {
    static const TUiBackendInfo info{"win32", 100, true, &AlwaysUsable, &MakeBackend<TWin32Backend>};
    return info;
}

}  // namespace presetup
