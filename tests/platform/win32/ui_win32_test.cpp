// The Win32 window: layout in pixels scaled by the DPI, the dialog's rules, drawing straight onto
// the window, the theme's colours, and message boxes owned by it. Needs a display
// (scripts/test-windows runs Wine on Xvfb; tests/wine/e2e.sh runs these at 144 and 192 DPI too).
#include "platform/win32/ui_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/dialog_rules.h"

namespace presetup {
namespace {

class UiWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        // A tiny popup that is never shown tells whether windows can be created at all. After a
        // skip TearDown still runs, with both pointers empty, which reset() accepts.
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (!probe) GTEST_SKIP() << "no display for windows (run under Xvfb: scripts/test-windows)";
        DestroyWindow(probe);
        auto backend = std::make_unique<TWin32Backend>();
        // Taken before the move, which leaves the local pointer empty; the tests need the backend
        // for its window handles.
        backend_ = backend.get();
        app_ = std::make_unique<TApplication>(std::move(backend));
        form_ = std::make_unique<TForm>(*app_);
        form_->Button1.OnClick = [this] { ++clicks1_; };
        form_->Button2.OnClick = [this] { ++clicks2_; };
        form_->SetCaption("Pr\xE9-configura\xE7\xE3o");
        form_->Label1.SetCaption("A pr\xE9-configura\xE7\xE3o ir\xE1 preparar os arquivos.");
        form_->Button2.SetCaption("Can&celar");
        form_->Show();
        ASSERT_NE(backend_->Window(), nullptr);
        Pump();
    }
    void TearDown() override {
        // The form was built on a reference to the application, so it has to go first.
        form_.reset();
        app_.reset();
    }

    void Pump() {
        for (int i = 0; i < 5; ++i) {
            app_->ProcessMessages();
            Sleep(10);
        }
    }
    // A key as the keyboard gives it: to the window with the focus (the pump translates it
    // into its character).
    void Key(WPARAM key) {
        HWND focus = GetFocus();
        if (!focus) focus = backend_->Window();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        Pump();
    }
    RECT ClientRectOf(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, backend_->Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // The system's DPI, which is the window's on a single monitor.
    static int ScreenDpi() {
        HDC dc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return dpi;
    }
    // A length of the 96-DPI layout at the screen's DPI.
    static int Px(int designed) { return static_cast<int>(std::lround(designed * ScreenDpi() / 96.0)); }
    // The window's client area as 0x00RRGGBB values, row by row.
    std::vector<uint32_t> Snapshot(int& width, int& height) {
        RECT client{};
        GetClientRect(backend_->Window(), &client);
        width = client.right;
        height = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC window = GetDC(backend_->Window());
        HDC memory = CreateCompatibleDC(window);
        HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
        GdiFlush();
        std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                     static_cast<const uint32_t*>(bits) + width * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(backend_->Window(), window);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
    std::wstring TextOf(HWND h) {
        wchar_t text[256] = {};
        GetWindowTextW(h, text, 255);
        return text;
    }

    TWin32Backend* backend_ = nullptr;
    std::unique_ptr<TApplication> app_;
    std::unique_ptr<TForm> form_;
    int clicks1_ = 0, clicks2_ = 0;
};

TEST_F(UiWin32, ShowsTheProgramsIcon) {
    // This test program carries the stub's resources (tests/CMakeLists.txt).
    const HICON own = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    // Comparing handles works because LoadIconW returns the existing handle when the same resource
    // is loaded again.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(backend_->Window(), GCLP_HICON)), own);
}

TEST_F(UiWin32, FollowsTheLayoutTableScaledByTheDpi) {
    HWND window = backend_->Window();
    RECT client{};
    GetClientRect(window, &client);
    const struct { int dpi, width, height; } sizes[] = {{96, 325, 107}, {144, 488, 161}, {192, 650, 214}};
    bool known = false;
    for (const auto& size : sizes) {
        if (size.dpi != ScreenDpi()) continue;
        known = true;
        EXPECT_NEAR(client.right, size.width, 1) << size.dpi << " DPI";
        EXPECT_NEAR(client.bottom, size.height, 1) << size.dpi << " DPI";
    }
    EXPECT_TRUE(known) << "no expected size at " << ScreenDpi() << " DPI";
    RecordProperty("dpi", ScreenDpi());
    RecordProperty("client", std::to_string(client.right) + " x " + std::to_string(client.bottom));
    EXPECT_EQ(backend_->Dpi(), static_cast<UINT>(ScreenDpi())) << "the manifest declares the program DPI-aware";
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    struct Case {
        TFormChange control;
        TRect where;
    } cases[] = {
        {TFormChange::Label1, layout::Label1},
        {TFormChange::Button1, layout::Button1},
        {TFormChange::Button2, layout::Button2},
    };
    for (const Case& c : cases) {
        const RECT r = ClientRectOf(backend_->Control(c.control));
        const TRect scaled{Px(c.where.Left), Px(c.where.Top), Px(c.where.Right), Px(c.where.Bottom)};
        if (ScreenDpi() == 96) {
            EXPECT_EQ((TRect{r.left, r.top, r.right, r.bottom}), c.where);
        }
        EXPECT_NEAR(r.left, scaled.Left, 1) << static_cast<int>(c.control);
        EXPECT_NEAR(r.top, scaled.Top, 1) << static_cast<int>(c.control);
        EXPECT_NEAR(r.right, scaled.Right, 1) << static_cast<int>(c.control);
        EXPECT_NEAR(r.bottom, scaled.Bottom, 1) << static_cast<int>(c.control);
    }
    // The font grows with the window; a bitmap font would not.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(backend_->Control(TFormChange::Label1), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_NEAR(font.lfHeight, Px(layout::FontHeight), 1);
    if (ScreenDpi() != 96) {
        EXPECT_NE(backend_->FontFace(), L"MS Sans Serif");
    }
    // Windows-1252 texts arrive as the characters they stand for.
    EXPECT_EQ(TextOf(window), L"Pr\u00E9-configura\u00E7\u00E3o");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Label1)),
              L"A pr\u00E9-configura\u00E7\u00E3o ir\u00E1 preparar os arquivos.");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Button1)), L"O&k");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Button2)), L"Can&celar");
    EXPECT_EQ(GetFocus(), backend_->Control(TFormChange::Button1));
    EXPECT_FALSE(backend_->FontFace().empty());
}

TEST_F(UiWin32, AMoveToAMonitorOfAnotherScaleLaysTheWindowOutAgain) {
    HWND window = backend_->Window();
    const struct {
        UINT dpi;
        int width, height;
    } moves[] = {{192, 650, 214}, {144, 488, 161}, {96, 325, 107}};
    for (const auto& move : moves) {
        RECT suggested{40, 30, 40 + 700, 30 + 300};  // where the system would put it
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(move.dpi, move.dpi), reinterpret_cast<LPARAM>(&suggested));
        Pump();
        RECT client{}, frame{};
        GetClientRect(window, &client);
        GetWindowRect(window, &frame);
        EXPECT_NEAR(client.right, move.width, 1) << move.dpi;
        EXPECT_NEAR(client.bottom, move.height, 1) << move.dpi;
        EXPECT_EQ(frame.left, suggested.left) << move.dpi;
        EXPECT_EQ(frame.top, suggested.top) << move.dpi;
        const RECT button = ClientRectOf(backend_->Control(TFormChange::Button2));
        EXPECT_NEAR(button.left, MulDiv(layout::Button2.Left, move.dpi, 96), 1) << move.dpi;
        EXPECT_NEAR(button.bottom, MulDiv(layout::Button2.Bottom, move.dpi, 96), 1) << move.dpi;
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(backend_->Control(TFormChange::Label1), WM_GETFONT, 0, 0)),
                   sizeof font, &font);
        EXPECT_NEAR(font.lfHeight, MulDiv(layout::FontHeight, move.dpi, 96), 1) << move.dpi;
    }
}

// The acts of the rules table as window messages, each followed by a few pumps: keys to the
// control with the focus, as the keyboard sends them; clicks as the button takes them; the
// system menu's close.
class Win32Driver : public test::TDialogDriver {
public:
    std::string Name() const override { return "win32"; }
    std::unique_ptr<TUiBackend> Backend(const test::TActs&) override {
        auto backend = std::make_unique<TWin32Backend>();
        backend_ = backend.get();
        return backend;
    }
    void Play(TApplication& app, TForm&, const test::TActs& acts) override {
        Pump(app);
        for (const std::string& act : acts) {
            HWND focus = GetFocus() ? GetFocus() : backend_->Window();
            if (act == "close") {
                SendMessageW(backend_->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
            } else if (act == "click1" || act == "click2") {
                PostMessageW(backend_->Control(act == "click1" ? TFormChange::Button1 : TFormChange::Button2), BM_CLICK,
                             0, 0);
            } else if (act.size() == 1) {
                PostMessageW(focus, WM_CHAR, static_cast<unsigned char>(act[0]), 1);
            } else {
                const WPARAM key = act == "enter" ? VK_RETURN : act == "esc" ? VK_ESCAPE : VK_TAB;
                PostMessageW(focus, WM_KEYDOWN, key, 1);
                PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
            }
            Pump(app);
        }
    }
    bool EndsWithItsInput() const override { return false; }

private:
    static void Pump(TApplication& app) {
        for (int i = 0; i < 5; ++i) {
            app.ProcessMessages();
            Sleep(10);
        }
    }
    TWin32Backend* backend_ = nullptr;
};

TEST_F(UiWin32, KeepsTheDialogRules) {
    form_.reset();  // one dialog at a time holds the focus
    app_.reset();
    Win32Driver driver;
    test::CheckDialogRules(driver);
}

TEST_F(UiWin32, ClosingTheWindowEndsTheProgramButKeepsTheWindow) {
    // The same command that Close in the system menu sends.
    SendMessageW(backend_->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_TRUE(app_->Terminated());
    EXPECT_TRUE(form_->Visible());
    EXPECT_TRUE(IsWindowVisible(backend_->Window()));
}

TEST_F(UiWin32, InputQueuedBehindACancelIsNeverDispatched) {
    form_->Button2.OnClick = [this] {
        ++clicks2_;
        app_->Terminate();
    };
    // Cancel's accelerator, then Enter, Tab and Enter, all queued before one pump.
    HWND focus = GetFocus() ? GetFocus() : backend_->Window();
    // Posted as a ready character, so the accelerator is at the head of the queue and needs no
    // translation from a key.
    PostMessageW(focus, WM_CHAR, 'c', 1);
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_TAB), WPARAM(VK_RETURN)}) {
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    }
    PostMessageW(backend_->Window(), WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);  // a queued click on OK
    // Pump calls ProcessMessages five times, so the calls made after Terminate must leave the
    // queued input alone too. If they did not, an Enter would raise clicks2_ to 2, or the click
    // would raise clicks1_.
    Pump();
    EXPECT_EQ(clicks2_, 1) << "Enter reached the cancel button the letter had focused";
    EXPECT_EQ(clicks1_, 0) << "the queued click reached OK";
}

TEST_F(UiWin32, RectanglesAreDrawnOnTheWindowAtOnce) {
    form_->Canvas.Rectangle(23, 45, 304, 60);  // the frame: black pen, white brush
    form_->Canvas.Brush.Color = clActiveCaption;
    form_->Canvas.Rectangle(24, 45, 100, 60);
    HDC dc = GetDC(backend_->Window());
    const COLORREF face = GetPixel(dc, Px(10), Px(50));
    EXPECT_EQ(face, GetSysColor(COLOR_WINDOW)) << "the background is the system window colour";
    EXPECT_EQ(GetPixel(dc, Px(23), Px(45)), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, Px(304) - 1, Px(60) - 1), RGB(0, 0, 0));  // the last pixel inside
    EXPECT_EQ(GetPixel(dc, Px(304), Px(50)), face);                  // right edge is exclusive
    EXPECT_EQ(GetPixel(dc, Px(150), Px(60)), face);                  // bottom edge is exclusive
    EXPECT_EQ(GetPixel(dc, Px(200), Px(52)), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, Px(50), Px(52)), GetSysColor(COLOR_ACTIVECAPTION));
    ReleaseDC(backend_->Window(), dc);
}

TEST_F(UiWin32, LabelIsReadableInAHighContrastTheme) {
    // A black window with text in a pure colour, as high-contrast themes have it.
    const INT elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
    const COLORREF saved[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
    const COLORREF theme[] = {RGB(0, 0, 0), RGB(0, 255, 0)};
    ASSERT_TRUE(SetSysColors(2, elements, theme));
    struct TRestore {
        const INT* elements;
        const COLORREF* colours;
        ~TRestore() { SetSysColors(2, elements, colours); }
    } restore{elements, saved};
    RedrawWindow(backend_->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Snapshot(width, height);
    const RECT label = ClientRectOf(backend_->Control(TFormChange::Label1));
    int text = 0, background = 0;
    for (int y = label.top; y < label.bottom && y < height; ++y)
        for (int x = label.left; x < label.right && x < width; ++x) {
            const uint32_t p = pixels[y * width + x];
            text += p == 0x00FF00;
            background += p == 0x000000;
        }
    EXPECT_GT(background, 0) << "the window is not in the theme's colour";
    EXPECT_GT(text, 20) << "the label's text is not in the theme's text colour";
}

TEST_F(UiWin32, MessageBoxIsOwnedByTheWindowAndHoldsIt) {
    HWND window = backend_->Window();
    std::atomic<bool> owned{false}, held{false};
    // The box is modal: another thread finds it, looks, and answers it.
    std::thread answer([&] {
        // Up to 500 looks, 20 ms apart, give the box about ten seconds to appear. #32770 is the
        // window class of system dialogs.
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowW(L"#32770", L"Setup");
            if (box) {
                // Both facts are read before the box is answered, since the owner is enabled again
                // once the box closes.
                owned = GetWindow(box, GW_OWNER) == window;
                held = !IsWindowEnabled(window);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
    const int result = app_->MessageBox("Erro durante a descompress\xE3o", "Setup", kMbIconExclamation);
    // Joined before the flags are read, so the thread has finished with them and with the local
    // variables it captured by reference.
    answer.join();
    EXPECT_EQ(result, kIdOk);
    EXPECT_TRUE(owned);
    EXPECT_TRUE(held);
    EXPECT_TRUE(IsWindowEnabled(window));
}

TEST_F(UiWin32, HourglassWhileTheScreenCursorSaysSo) {
    app_->Screen.SetCursor(crHourGlass);
    // System cursors are shared, so loading one again gives the same handle and the comparison
    // holds.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    app_->Screen.SetCursor(crDefault);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(UiWin32, WaitEndsWhenTheHandleIsReady) {
    // Manual-reset and already signalled, so the wait has to return at once; the limit of 5000 ms
    // tells that apart from running into the 10000 ms timeout.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    const DWORD start = GetTickCount();
    app_->WaitForEvent(10000, reinterpret_cast<intptr_t>(event));
    EXPECT_LT(GetTickCount() - start, 5000u);
    CloseHandle(event);
}

}  // namespace
}  // namespace presetup
