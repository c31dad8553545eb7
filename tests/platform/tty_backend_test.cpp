// The terminal backend driven through a pipe, as a scripted run drives it: the dialog's rules,
// its progress strip and key decoding.
#include <gtest/gtest.h>

#ifndef _WIN32  // POSIX only: pipes, terminals, X servers

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/tty/terminal_input.h"
#include "platform/tty/text_bar.h"
#include "platform/tty/tty_backend.h"
#include "platform/ui.h"
#include "tests/support/dialog_rules.h"

namespace presetup {
namespace {

// The reading end of a pipe that holds bytes, then its end.
int PipeHolding(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    return fds[0];
}

// A dialog on the terminal backend whose keyboard is a pipe holding `input`, then its end.
struct PipedDialog {
    // outFd: where the dialog prints; a temporary file when -1.
    explicit PipedDialog(const std::string& input, int outFd = -1) {
        in = PipeHolding(input);
        out = std::tmpfile();
        auto backend = std::make_unique<tty::TTtyBackend>(in, outFd >= 0 ? outFd : fileno(out));
        app = std::make_unique<TApplication>(std::move(backend));
        form = std::make_unique<TForm>(*app);
        form->SetCaption("Pr\xE9-configura\xE7\xE3o");  // Windows-1252
        form->Label1.SetCaption("A pr\xE9-configura\xE7\xE3o ir\xE1 preparar os arquivos.");
        form->Button2.SetCaption("Can&celar");
        form->Button1.OnClick = [this] { clicks += '1'; };
        form->Button2.OnClick = [this] {  // cancels, as the bootstrapper's does
            clicks += '2';
            app->Terminate();
        };
    }
    ~PipedDialog() {
        form.reset();
        app.reset();
        close(in);
        std::fclose(out);
    }
    std::string Output() {
        std::fflush(out);
        std::string text;
        std::rewind(out);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
        return text;
    }
    int in;
    std::FILE* out;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TForm> form;
    std::string clicks;
};

TEST(TtyBackend, PipedEnterCompletesARunAndTheEndOfInputAnswersItsMessageBox) {
    PipedDialog d("\n");
    bool visibleAfterRun = false;
    int answer = 0;
    d.form->Button1.OnClick = [&] {
        TForm& form = *d.form;
        form.Label1.SetCaption("Um momento, por favor...");
        form.Button1.SetEnabled(false);
        form.Button2.SetEnabled(false);
        d.app->ProcessMessages();  // finds the end of the input: the run must go on
        form.Canvas.Rectangle(23, 45, 304, 60);
        form.Canvas.Brush.Color = clActiveCaption;
        for (int x = 24; x <= 304; x += 20) {
            form.Canvas.Rectangle(24, 45, x, 60);
            d.app->ProcessMessages();
        }
        form.Canvas.Rectangle(23, 45, 303, 60);
        d.app->WaitForEvent(5, -1);  // a timed wait is not the idle wait: no close
        d.app->ProcessMessages();
        visibleAfterRun = form.Visible();
        answer = d.app->MessageBox("Erro durante a descompress\xE3o.", "Setup", kMbIconExclamation);
        d.app->Terminate();
    };
    d.form->Show();
    d.app->Run();
    EXPECT_TRUE(visibleAfterRun);
    EXPECT_EQ(answer, kIdOk);
    const std::string out = d.Output();
    EXPECT_NE(out.find("== Pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o ==\n"), std::string::npos) << out;
    EXPECT_NE(out.find("A pr\xC3\xA9-configura\xC3\xA7\xC3\xA3o ir\xC3\xA1 preparar"), std::string::npos);
    EXPECT_NE(out.find("[ Ok ]  [ Cancelar ]"), std::string::npos);
    EXPECT_NE(out.find("Um momento, por favor...\n"), std::string::npos);
    EXPECT_NE(out.find("[" + std::string(40, '-') + "]   0%"), std::string::npos);
    EXPECT_NE(out.find("\r[" + std::string(40, '#') + "] 100%\n"), std::string::npos);
    EXPECT_NE(out.find("== Setup ==\n(!) Erro durante a descompress\xC3\xA3o.\n"), std::string::npos);
}

TEST(TtyBackend, ARepeatedFillShowsNothingNewUnlessTheBarsLineWasEnded) {
    PipedDialog d("");
    d.form->Show();
    d.form->Canvas.Brush.Color = clActiveCaption;
    d.form->Canvas.Rectangle(24, 45, 164, 60);
    d.form->Canvas.Rectangle(24, 45, 164, 60);  // the same fill: the line stands as it is
    d.form->Label1.SetCaption("Iniciando.");    // a text ends the bar's line
    d.form->Canvas.Rectangle(24, 45, 164, 60);  // so the same fill shows the bar again
    const std::string out = d.Output();
    const std::string bar = "[" + std::string(20, '#') + std::string(20, '-') + "]  50%";
    EXPECT_NE(out.find(bar + "\nIniciando.\n" + bar), std::string::npos) << out;
    size_t shown = 0;
    for (size_t at = out.find(bar); at != std::string::npos; at = out.find(bar, at + 1)) ++shown;
    EXPECT_EQ(shown, 2u) << out;
}

TEST(TtyBackend, InputTheDialogDoesNotTakeStaysForTheProgramItStarts) {
    PipedDialog d("\nanswer for setup\n");
    std::string left;
    d.form->Button1.OnClick = [&] {
        d.form->Button1.SetEnabled(false);
        d.form->Button2.SetEnabled(false);
        for (int i = 0; i < 3; ++i) {  // the run pumps and waits, as the launch wait does
            d.app->ProcessMessages();
            d.app->WaitForEvent(1, -1);
        }
        char buffer[64];
        const ssize_t n = read(d.in, buffer, sizeof buffer);
        if (n > 0) left.assign(buffer, static_cast<size_t>(n));
        d.app->Terminate();
    };
    d.form->Show();
    d.app->Run();
    EXPECT_EQ(left, "answer for setup\n");
}

TEST(TtyBackend, AClosedOutputDoesNotEndTheRun) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads what the dialog prints: each write fails with EPIPE
    {
        PipedDialog d("\n", fds[1]);
        d.form->Button1.OnClick = [&] {
            d.clicks += '1';
            d.form->Label1.SetCaption("Um momento, por favor...");
            d.form->Canvas.Rectangle(23, 45, 304, 60);
            d.app->MessageBox("Erro", "Setup", kMbIconExclamation);
            d.app->Terminate();
        };
        d.form->Show();
        d.app->Run();
        EXPECT_EQ(d.clicks, "1");
    }
    close(fds[1]);
}

// The bytes a terminal sends for the acts of the rules tables, in a pipe that then ends. In a
// pipe nothing parts a lone ESC from what follows, so one before more input is sent doubled:
// the first is Esc, the second only makes the next key an Alt key, which is the key itself.
std::string Bytes(const test::TActs& acts) {
    std::string bytes;
    for (size_t i = 0; i < acts.size(); ++i) {
        const std::string& act = acts[i];
        if (act == "enter")
            bytes += '\n';
        else if (act == "esc")
            bytes += i + 1 < acts.size() ? "\x1b\x1b" : "\x1b";
        else if (act == "tab")
            bytes += '\t';
        else if (act != "close")  // the end of the pipe closes
            bytes += act;
    }
    return bytes;
}

// A terminal backend reading a pipe, printing to /dev/null.
class PipeInput {
public:
    std::unique_ptr<TUiBackend> Backend(const std::string& bytes) {
        Release();
        in_ = PipeHolding(bytes);
        out_ = open("/dev/null", O_WRONLY);
        return std::make_unique<tty::TTtyBackend>(in_, out_);
    }
    ~PipeInput() { Release(); }

private:
    void Release() {
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        in_ = out_ = -1;
    }
    int in_ = -1, out_ = -1;
};

class PipeDriver : public test::TDialogDriver {
public:
    std::string Name() const override { return "tty"; }
    std::unique_ptr<TUiBackend> Backend(const test::TActs& acts) override { return input_.Backend(Bytes(acts)); }
    void Play(TApplication& app, TForm&, const test::TActs&) override {
        alarm(10);  // a wait that never ends fails here instead of hanging
        app.Run();
        alarm(0);
    }
    bool EndsWithItsInput() const override { return true; }
    bool Plays(const test::TActs& acts) const override {
        for (size_t i = 0; i < acts.size(); ++i)
            if (acts[i] == "click1" || acts[i] == "click2" || (acts[i] == "close" && i + 1 < acts.size())) return false;
        return true;
    }

private:
    PipeInput input_;
};

class PipeBoxDriver : public test::TBoxDriver {
public:
    std::string Name() const override { return "tty"; }
    int Answer(uint16_t flags, const std::string& caption, const test::TActs& acts) override {
        TApplication app(input_.Backend(Bytes(acts)));
        return app.MessageBox("Text", caption, flags);
    }

private:
    PipeInput input_;
};

TEST(TtyBackend, KeepsTheDialogRules) {
    PipeDriver dialog;
    test::CheckDialogRules(dialog);
    PipeBoxDriver box;
    test::CheckBoxRules(box);
}

// What only a terminal sends: line ends, escape sequences, Alt.
TEST(TtyBackend, KeysFromThePipe) {
    struct Case {
        const char* input;
        const char* clicks;
    } cases[] = {
        {"", ""},                       // end of input while waiting: the window closes
        {"\r\n", "1"},                  // CR LF is one Enter
        {"\x1b[C\x1bOP\x1b[1;5D", ""},  // cursor and function keys: their letters press nothing
        {"\x1b"
         "c",
         "2"},  // Alt plus the accelerator
    };
    for (const Case& c : cases) {
        PipedDialog d(c.input);
        d.form->Show();
        d.app->Run();
        EXPECT_EQ(d.clicks, c.clicks) << "input " << testing::PrintToString(std::string(c.input));
        EXPECT_TRUE(d.app->Terminated());
    }
}

TEST(TtyBackend, IdleAtTheEndOfInputWithNoWindowShownEndsTheLoop) {
    PipedDialog d("");
    alarm(10);  // a wait that never ends fails here instead of hanging
    d.app->Run();
    alarm(0);
    EXPECT_TRUE(d.app->Terminated());
    EXPECT_EQ(d.Output(), "");  // a window never shown prints nothing
}

TEST(TtyBackend, TextBarScalesTheStripToCells) {
    struct Step {
        TRect rect;
        TColor brush;
        int ink;  // columns of the 280 that show ink afterwards
    } steps[] = {
        {{0, 0, 325, 30}, clBlack, 0},              // misses the strip's rows
        {{23, 45, 304, 60}, clWhite, 0},            // the frame: an empty bar
        {{24, 45, 164, 60}, clActiveCaption, 140},  // a fill to half
        {{24, 45, 100, 60}, clActiveCaption, 140},  // a shorter fill leaves the longer one
        {{24, 45, 400, 60}, clActiveCaption, 280},  // past the frame: clipped
        {{23, 45, 304, 60}, clWhite, 0},            // the frame again empties it
        {{23, 45, 303, 60}, clActiveCaption, 279},  // the complete bar stops one short
    };
    tty::TTextBar bar;
    EXPECT_FALSE(bar.Visible());
    bar.Paint(steps[0].rect, steps[0].brush);
    EXPECT_FALSE(bar.Visible());
    for (const Step& s : steps) {
        bar.Paint(s.rect, s.brush);
        EXPECT_EQ(bar.InkColumns(), s.ink) << s.rect.Left << "," << s.rect.Right;
    }
    EXPECT_EQ(bar.Render(), "[" + std::string(40, '#') + "] 100%");
    bar.Paint({23, 45, 304, 60}, clWhite);
    bar.Paint({24, 45, 24 + 7 * 3 + 3, 60}, clBlack);  // 3 cells and 3 of 7 columns
    EXPECT_EQ(bar.Render(), "[###" + std::string(37, '-') + "]   9%");
}

}  // namespace
}  // namespace presetup

#endif  // _WIN32
