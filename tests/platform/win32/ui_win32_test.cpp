// The Win32 window: layout in pixels, the dialog keys, drawing straight onto the window, and
// message boxes owned by it. Needs a display (scripts/test-windows runs Wine on Xvfb).
#include "platform/win32/ui_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace presetup {
namespace {

// Drives a real form through TWin32Backend and checks the outcome with plain Win32 calls, reading
// styles, texts, pixels, cursors and focus back from the windows themselves. The fixture builds
// backend, application and form anew for each test, shows the form and drains the first messages,
// so a test starts with a visible window. Keys are posted to the thread's queue and take effect
// when Pump runs the application's message handling; the button handlers then raise two counters,
// which the tests compare.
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

    // Five rounds with pauses rather than one, so that messages posted while others are handled,
    // such as the character made from a key, are picked up as well.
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
        // GetFocus gives null when no window of this thread has the focus; the key then goes to
        // the form's window.
        if (!focus) focus = backend_->Window();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // A key-up message carries repeat count 1 with bits 30 and 31 set: the key was down before
        // and is now being released.
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        Pump();
    }
    RECT ClientRectOf(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        // A null source window means screen coordinates. The RECT is passed as two points, hence
        // the count of 2.
        MapWindowPoints(nullptr, backend_->Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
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

TEST_F(UiWin32, FollowsTheLayoutTable) {
    HWND window = backend_->Window();
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, layout::ClientWidth);
    EXPECT_EQ(client.bottom, layout::ClientHeight);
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
        // The extra parentheses keep the commas of the braced TRect from splitting the macro's
        // arguments.
        EXPECT_EQ((TRect{r.left, r.top, r.right, r.bottom}), c.where) << static_cast<int>(c.control);
    }
    // Windows-1252 texts arrive as the characters they stand for.
    EXPECT_EQ(TextOf(window), L"Pr\u00E9-configura\u00E7\u00E3o");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Label1)),
              L"A pr\u00E9-configura\u00E7\u00E3o ir\u00E1 preparar os arquivos.");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Button1)), L"O&k");
    EXPECT_EQ(TextOf(backend_->Control(TFormChange::Button2)), L"Can&celar");
    // The first button has the focus as soon as the form is shown; DialogKeys relies on this for
    // its first Enter.
    EXPECT_EQ(GetFocus(), backend_->Control(TFormChange::Button1));
    EXPECT_FALSE(backend_->FontFace().empty());
}

// The steps build on each other: focus and both counters carry over from one key to the next, so a
// step moved or added changes the numbers expected after it.
TEST_F(UiWin32, DialogKeys) {
    Key(VK_ESCAPE);
    EXPECT_EQ(clicks1_ + clicks2_, 0) << "Esc does nothing";
    EXPECT_FALSE(app_->Terminated());
    Key(VK_RETURN);
    EXPECT_EQ(clicks1_, 1) << "Enter presses OK";
    Key(VK_TAB);
    EXPECT_EQ(form_->FocusedButton(), 2) << "Tab: OK, then cancel";
    Key(VK_RETURN);
    EXPECT_EQ(clicks2_, 1) << "Enter presses the focused button";
    Key(VK_TAB);
    EXPECT_EQ(form_->FocusedButton(), 1);
    Key('C');
    EXPECT_EQ(clicks2_, 2) << "the accelerator of Can&celar";
    form_->Button1.SetEnabled(false);
    form_->Button2.SetEnabled(false);
    Key(VK_RETURN);
    EXPECT_EQ(clicks1_, 1) << "a disabled button ignores Enter";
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
    // Starts one pixel right of the frame, so the frame's left edge at x = 23 stays black. No
    // messages are pumped before the pixels are read: drawing that waited for a paint message
    // would fail here.
    form_->Canvas.Rectangle(24, 45, 100, 60);
    HDC dc = GetDC(backend_->Window());
    const COLORREF face = GetPixel(dc, 10, 50);
    EXPECT_EQ(face, GetSysColor(COLOR_WINDOW)) << "the background is the system window colour";
    EXPECT_EQ(GetPixel(dc, 23, 45), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 303, 59), RGB(0, 0, 0));  // the last pixel inside
    EXPECT_EQ(GetPixel(dc, 304, 50), face);          // right edge is exclusive
    EXPECT_EQ(GetPixel(dc, 150, 60), face);          // bottom edge is exclusive
    EXPECT_EQ(GetPixel(dc, 200, 52), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 50, 52), GetSysColor(COLOR_ACTIVECAPTION));
    ReleaseDC(backend_->Window(), dc);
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
