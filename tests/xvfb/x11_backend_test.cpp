// The FLTK window on a private X server: keys sent with xdotool, the bar photographed with
// ImageMagick and checked pixel by pixel. The screenshot stays in the build folder.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX only: pipes, terminals, X servers

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "platform/ui.h"
#include "platform/ui_backend.h"
#include "tests/support/dialog_rules.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb.h"
#ifdef PRESETUP_WITH_FLTK
#include "platform/x11/x11_module.h"
#endif

namespace presetup {
namespace test {
bool SendCloseRequest(const std::string& display, unsigned long window);
}
namespace {

// Whether the build made the x11 backend; if so, the window layer loads it from the module the
// build left, as the stub loads the one it carries.
bool X11BackendBuilt() {
#ifdef PRESETUP_WITH_FLTK
    x11::CarryModule([] { return test::ReadFileBytes(PRESETUP_X11_MODULE_FILE); });
#endif
    for (const TUiBackendInfo* info : UiBackends())
        if (std::strcmp(info->Name, "x11") == 0) return true;
    return false;
}

// One server for the whole program: FLTK keeps its connection until the program ends.
test::Xvfb& Server() {
    static test::Xvfb server;
    return server;
}

// Each test runs on the one server, with the backend built and the peers there.
class Xvfb_X11Backend : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11BackendBuilt()) GTEST_SKIP() << "built without FLTK: no x11 backend";
        if (!test::ProgramsOnPath({"Xvfb", "xdotool", "import", "convert", "xprop"}))
            GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick (scripts/install-deps installs them)";
        ASSERT_TRUE(Server().Running());
        setenv("DISPLAY", Server().Display().c_str(), 1);
        alarm(60);  // a key that never arrives must fail the test, not hang it
    }
    void TearDown() override { alarm(0); }
};

TEST_F(Xvfb_X11Backend, EnterPressesOkEscDoesNothingAndTheBarIsDrawnOnTheWindow) {
    test::Xvfb& server = Server();
    const std::string shell = "DISPLAY=" + server.Display() + " ";
    const std::string shots = std::string(PRESETUP_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = shots + "/x11_backend_bar.png";
    const std::string boxShot = shots + "/x11_backend_message_box.png";

    TApplication app(SelectUiBackend("x11"));
    TForm form(app);
    form.SetCaption("Pr\xE9-configura\xE7\xE3o");
    form.Label1.SetCaption(
        "A pr\xE9-configura\xE7\xE3o ir\xE1 preparar os arquivos tempor\xE1rios "
        "necess\xE1rios \xE0 instala\xE7\xE3o.");
    form.Button2.SetCaption("Can&celar");
    std::string clicks;
    std::string window;
    int answer = 0;
    form.Button2.OnClick = [&] { clicks += '2'; };
    form.Button1.OnClick = [&] {
        clicks += '1';
        app.Screen.SetCursor(crHourGlass);
        form.Label1.SetCaption("Um momento, por favor...");
        form.Button1.SetEnabled(false);
        form.Button2.SetEnabled(false);
        app.ProcessMessages();
        form.Canvas.Rectangle(23, 45, 304, 60);
        form.Canvas.Brush.Color = clActiveCaption;
        for (int x = 24; x <= 164; x += 10) {
            // Each fill twice, as the copy draws it when a block does not move the edge.
            form.Canvas.Rectangle(24, 45, x, 60);
            app.ProcessMessages();
            form.Canvas.Rectangle(24, 45, x, 60);
            app.ProcessMessages();
        }
        test::RunShell(shell + "import -window " + window + " '" + shot + "'");
        form.Canvas.Rectangle(23, 45, 303, 60);
        app.ProcessMessages();
        // The box is modal, belongs to the dialog and takes Enter itself.
        test::RunShell("(export " + shell +
                       "; id=$(xdotool search --sync --onlyvisible --name '^Setup$' | head -n 1); "
                       "import -window $id '" +
                       boxShot + "'; xprop -id $id WM_TRANSIENT_FOR > '" + boxShot +
                       ".owner'; xdotool key --window $id Return) >/dev/null 2>&1 &");
        answer = app.MessageBox(
            "Erro durante a descompress\xE3o dos arquivos necess\xE1rios \xE0 instala\xE7\xE3o. "
            "O drive C: est\xE1 cheio? Remova todos os arquivos de C:\\TEMP.",
            "Setup", kMbIconExclamation);
        app.Screen.SetCursor(crDefault);
        app.Terminate();
    };
    form.Show();
    window = server.FindWindow("configura");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    test::RunShell(shell + "import -window " + window + " '" + shots + "/x11_backend_waiting.png'");
    EXPECT_EQ(test::RunShell(shell + "xprop -id " + window + " _NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o\"");
    // WM_NAME is of type STRING, which is Latin-1: xprop shows it in a UTF-8 locale as such.
    EXPECT_EQ(test::RunShell(shell + "LC_ALL=C.UTF-8 xprop -id " + window + " WM_NAME"),
              "WM_NAME(STRING) = \"Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o\"");
    EXPECT_NE(test::RunShell(shell + "xprop -id " + window + " WM_NORMAL_HINTS")
                  .find("program specified maximum size: 325 by 107"),
              std::string::npos)
        << "a fixed dialog";
    EXPECT_EQ(test::RunShell(shell + "xprop -id " + window + " _NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
    // Move and close, no minimise or maximise; border, title and window menu.
    EXPECT_EQ(test::RunShell(shell + "xprop -id " + window + " _MOTIF_WM_HINTS"),
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0");
    test::RunShell(shell + "xdotool key --window " + window + " Escape 2>/dev/null");
    for (int i = 0; i < 10; ++i) {  // Esc is delivered and does nothing
        app.ProcessMessages();
        app.WaitForEvent(10, -1);
    }
    EXPECT_EQ(clicks, "");
    EXPECT_TRUE(form.Visible());
    test::RunShell(shell + "xdotool key --window " + window + " Return 2>/dev/null");
    while (!app.Terminated()) {
        app.ProcessMessages();
        if (!app.Terminated()) app.WaitForEvent(50, -1);
    }
    EXPECT_EQ(clicks, "1");
    EXPECT_EQ(answer, kIdOk);
    char owner[32];
    std::snprintf(owner, sizeof owner, "0x%lx", std::stoul(window));
    EXPECT_EQ(test::RunShell("cat '" + boxShot + ".owner'"),
              "WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(owner))
        << "the box belongs to the dialog";

    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(test::RunShell("identify -format '%wx%h' '" + shot + "'"), "325x107");
    EXPECT_EQ(test::PixelAt(shot, 23, 52), "#000000");   // the frame's outline
    EXPECT_EQ(test::PixelAt(shot, 24, 52), "#000000");   // the fill's own outline
    EXPECT_EQ(test::PixelAt(shot, 100, 52), "#000080");  // clActiveCaption inside the fill
    EXPECT_EQ(test::PixelAt(shot, 163, 52), "#000000");  // the fill's right edge, x - 1
    EXPECT_EQ(test::PixelAt(shot, 200, 52), "#FFFFFF");  // the frame's white brush beyond it
    EXPECT_EQ(test::PixelAt(shot, 303, 52), "#000000");  // right edge of the frame: 304 exclusive
    EXPECT_EQ(test::PixelAt(shot, 304, 52), "#FFFFFF");  // the dialog's background: the window colour
    EXPECT_EQ(test::PixelAt(shot, 100, 44), "#FFFFFF");  // nothing above the strip
}

TEST_F(Xvfb_X11Backend, RectanglesAndTheLabelAreClipped) {
    test::Xvfb& server = Server();
    const std::string shot = std::string(PRESETUP_BINARY_DIR) + "/screenshots/x11_backend_clipped.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    TApplication app(SelectUiBackend("x11"));
    TForm form(app);
    form.SetCaption("Clipping");
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "Um texto longo demais para duas linhas. ";
    form.Label1.SetCaption(longText);
    form.Show();
    const std::string window = server.FindWindow("Clipping");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    // A tiny program image makes the copy stage's x run far past the frame; X coordinates
    // are 16 bits wide, so such a rectangle must be cut to the window before it is sent.
    form.Canvas.Brush.Color = clActiveCaption;
    form.Canvas.Rectangle(24, 45, 24 + 65536 + 100, 60);
    form.Canvas.Rectangle(-70000, 80, 10, 90);
    app.ProcessMessages();
    test::RunShell("DISPLAY=" + server.Display() + " import -window " + window + " '" + shot + "'");
    for (int x : {100, 170, 250, 324})  // a wrapped width leaves holes; the far edge is outside
        EXPECT_EQ(test::PixelAt(shot, x, 52), "#000080") << "x " << x;
    EXPECT_EQ(test::PixelAt(shot, 5, 85), "#000080");
    EXPECT_EQ(test::PixelAt(shot, 9, 85), "#000000");    // the near edge is drawn
    EXPECT_EQ(test::PixelAt(shot, 300, 85), "#FFFFFF");  // nothing where wrapped coordinates would land
    // The label wraps its words and cuts what does not fit in its 28 pixels.
    EXPECT_EQ(test::RunShell("convert '" + shot +
                             "' -crop 278x7+24+38 -depth 8 -unique-colors txt:- | "
                             "grep -o '#[0-9A-F]\\{6\\}'"),
              "#FFFFFF");
    EXPECT_NE(test::RunShell("convert '" + shot +
                             "' -crop 278x28+24+10 -depth 8 -unique-colors txt:- | "
                             "grep -c '#'"),
              "1")
        << "the label shows text";
}

#ifdef PRESETUP_WITH_FLTK
// A handler's exception goes back out through the module's frames, whose cleanups hand it on
// to this program's unwinder, and reaches the caller of the pump intact.
TEST_F(Xvfb_X11Backend, AnExceptionFromAClickHandlerComesOutOfTheModule) {
    test::Xvfb& server = Server();
    TApplication app(SelectUiBackend("x11"));
    TForm form(app);
    form.SetCaption("Throwing");
    form.Button1.OnClick = [] { throw std::runtime_error("thrown by the handler"); };
    form.Show();
    const std::string window = server.FindWindow("Throwing");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    test::RunShell("DISPLAY=" + server.Display() + " xdotool key --window " + window + " Return 2>/dev/null");
    std::string caught;
    try {
        for (;;) {
            app.ProcessMessages();
            app.WaitForEvent(50, -1);
        }
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "thrown by the handler");
}

// The acts of the rules tables as X events: keys (xdotool, all at once), presses of the
// mouse on the buttons, and the close box's request.
std::string KeysOf(const test::TActs& acts) {
    std::string keys;
    for (const std::string& act : acts)
        keys += " " + (act == "enter" ? "Return" : act == "esc" ? "Escape" : act == "tab" ? "Tab" : act);
    return keys;
}

class X11Driver : public test::TDialogDriver {
public:
    std::string Name() const override { return "x11"; }
    std::unique_ptr<TUiBackend> Backend(const test::TActs&) override { return SelectUiBackend("x11"); }
    void Play(TApplication& app, TForm& form, const test::TActs& acts) override {
        const std::string window = Server().FindWindow(form.Caption());
        ASSERT_FALSE(window.empty()) << "the window did not appear";
        const std::string shell = "DISPLAY=" + Server().Display() + " xdotool ";
        test::TActs keys;
        auto sendKeys = [&] {
            if (!keys.empty()) test::RunShell(shell + "key --window " + window + KeysOf(keys) + " 2>/dev/null");
            keys.clear();
        };
        for (const std::string& act : acts) {
            if (act == "close") {
                sendKeys();
                EXPECT_TRUE(test::SendCloseRequest(Server().Display(), std::stoul(window)));
            } else if (act == "click1" || act == "click2") {
                sendKeys();
                const TRect& at = act == "click1" ? layout::Button1 : layout::Button2;
                test::RunShell(shell + "mousemove --window " + window + " " + std::to_string((at.Left + at.Right) / 2) +
                               " " + std::to_string((at.Top + at.Bottom) / 2) + " click 1 2>/dev/null");
            } else {
                keys.push_back(act);
            }
        }
        sendKeys();
        // Everything sent is at the server: a few pumps take it in.
        for (int i = 0; i < 20 && !app.Terminated(); ++i) {
            app.ProcessMessages();
            app.WaitForEvent(10, -1);
        }
        app.ProcessMessages();
    }
    bool EndsWithItsInput() const override { return false; }
};

class X11BoxDriver : public test::TBoxDriver {
public:
    std::string Name() const override { return "x11"; }
    int Answer(uint16_t flags, const std::string& caption, const test::TActs& acts) override {
        TApplication app(SelectUiBackend("x11"));
        // The box is modal: the keys come from a shell that finds it once it is shown.
        test::RunShell("(export DISPLAY=" + Server().Display() +
                       "; id=$(xdotool search --sync --onlyvisible --name '^" + caption +
                       "$' | head -n 1); xdotool key --window $id" + KeysOf(acts) + ") >/dev/null 2>&1 &");
        return app.MessageBox("Text", caption, flags);
    }
};

TEST_F(Xvfb_X11Backend, KeepsTheDialogRules) {
    X11Driver dialog;
    test::CheckDialogRules(dialog);
    X11BoxDriver box;
    test::CheckBoxRules(box);
}
#endif

}  // namespace
}  // namespace presetup

#endif  // _WIN32
