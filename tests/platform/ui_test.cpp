// The window layer through the headless backend: the dialog's rules, the record, the script
// player and the backend registry.
#include <gtest/gtest.h>

#include <memory>

#include "platform/exceptions.h"
#include "platform/headless/ui_headless.h"
#include "platform/ui.h"
#include "platform/ui_backend.h"
#include "tests/support/dialog_rules.h"

namespace presetup {
namespace {

// A form on a headless backend, with the presses kept in clicks in the order they came, so "21"
// means Button2 and then Button1. The members are destroyed in reverse order, which takes the form
// away before the application it was built on.
struct Dialog {
    explicit Dialog(const std::string& script = {}) {
        auto backend = std::make_unique<THeadlessBackend>(script);
        // Taken before the move leaves the unique_ptr empty. The pointer owns nothing and serves
        // to read the log and the pending steps while the application lives.
        headless = backend.get();
        app = std::make_unique<TApplication>(std::move(backend));
        form = std::make_unique<TForm>(*app);
        // The handlers hold the address of this Dialog, so it must stay where it was built; a
        // moved one would still write to the old object's clicks.
        form->Button1.OnClick = [this] { clicks += "1"; };
        form->Button2.OnClick = [this] { clicks += "2"; };
    }
    THeadlessBackend* headless;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TForm> form;
    std::string clicks;
};

TEST(Ui, AcceleratorsMarkedLetterAndLiteralAmpersand) {
    EXPECT_EQ(AcceleratorOf("Can&celar"), 'C');
    EXPECT_EQ(AcceleratorOf("O&k"), 'K');
    // A doubled ampersand stands for the character itself and marks no letter, so the b after it
    // is no accelerator.
    EXPECT_EQ(AcceleratorOf("a&&b"), 0);
    EXPECT_EQ(AcceleratorOf("Abbr"), 0);
    EXPECT_EQ(AcceleratorOf("trailing&"), 0);
    EXPECT_EQ(StripAccelerator("Can&celar"), "Cancelar");
    // The pair shrinks to one ampersand and the lone one at the end is dropped.
    EXPECT_EQ(StripAccelerator("a&&b&"), "a&b");
}

// The headless script's steps for the acts of the rules table.
class HeadlessDriver : public test::TDialogDriver {
public:
    std::string Name() const override { return "headless"; }
    // Turns the acts into one script before the application exists: click1, enter, close becomes
    // "click 1;key enter;close;". An act that is neither a close nor a click is passed on as a key
    // name.
    std::unique_ptr<TUiBackend> Backend(const test::TActs& acts) override {
        std::string script;
        for (const std::string& act : acts) {
            if (act == "close")
                script += "close;";
            else if (act == "click1" || act == "click2")
                script += "click " + act.substr(5) + ";";
            else
                script += "key " + act + ";";
        }
        return std::make_unique<THeadlessBackend>(script);
    }
    // The acts are not needed here, as Backend has already written them into the script that Run
    // plays.
    void Play(TApplication& app, TForm&, const test::TActs&) override { app.Run(); }
    bool EndsWithItsInput() const override { return true; }
};

TEST(Ui, HeadlessKeepsTheDialogRules) {
    HeadlessDriver driver;
    test::CheckDialogRules(driver);
}

TEST(Ui, DialogDisabledOrHiddenButtonsIgnoreClicks) {
    Dialog d;
    d.form->Button1.Click();  // not shown yet
    d.form->Show();
    d.form->Button1.SetEnabled(false);
    d.form->Button1.Click();
    // Enter would press Button1; with that button disabled the press is lost and does not pass to
    // Button2, or clicks would hold a second 2.
    d.form->KeyPress('\r');
    d.form->Button2.Click();
    EXPECT_EQ(d.clicks, "2");
}

TEST(Ui, DialogClosingTheMainFormTerminates) {
    Dialog d;
    d.form->Show();
    EXPECT_FALSE(d.app->Terminated());
    d.form->Close();
    EXPECT_TRUE(d.app->Terminated());
    EXPECT_TRUE(d.form->Visible()) << "the window stays until the form is destroyed";
    d.form->Button1.Click();
    d.form->KeyPress('\r');
    EXPECT_EQ(d.clicks, "") << "a terminated application takes no press";
}

TEST(Ui, DialogACloseTheFormTurnsAwayChangesNothing) {
    Dialog d("close; click 1");
    bool allow = false;
    int asked = 0;
    // Both variables are captured by reference, so setting allow later changes the answer of this
    // same handler.
    d.form->OnCloseQuery = [&] {
        ++asked;
        return allow;
    };
    d.form->Show();
    d.app->ProcessMessages();  // the script's close, from the backend, then its click
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(d.app->Terminated());
    EXPECT_EQ(d.clicks, "1") << "the dialog takes input as before";
    allow = true;
    d.form->Close();
    EXPECT_TRUE(d.app->Terminated());
}

TEST(Ui, HeadlessNoStepIsPlayedOnceTheApplicationIsTerminating) {
    Dialog d("click 2; click 1; key enter");
    // Replaces the fixture's handler, so the application terminates in the middle of playing the
    // first step.
    d.form->Button2.OnClick = [&d] {
        d.clicks += "2";
        d.app->Terminate();
    };
    d.form->Show();
    d.app->ProcessMessages();
    // The wait and the second pump give the two steps left over another chance to play, which they
    // must not take.
    d.app->WaitForEvent(0);
    d.app->ProcessMessages();
    EXPECT_EQ(d.clicks, "2");
    EXPECT_EQ(d.headless->Lines("do"), std::vector<std::string>{"do click 2"});
    EXPECT_EQ(d.headless->PendingSteps(), 2u);
}

TEST(Ui, HeadlessRecordsStateChangesDrawingAndBoxes) {
    // The first box takes the scripted 2; the second finds no answer left and gets kIdOk, logged
    // as "answer 1". The form is never shown, so an answer does not wait for the window as clicks
    // and keys do.
    Dialog d("answer 2");
    d.app->SetTitle("PreSetup");
    d.form->SetCaption("Pr\xE9-configura\xE7\xE3o");
    d.form->Canvas.Rectangle(23, 45, 304, 60);
    // Setting the brush writes no line of its own; the colour shows up in the record of the next
    // rectangle.
    d.form->Canvas.Brush.Color = clActiveCaption;
    d.form->Canvas.Rectangle(24, 45, 30, 60);
    d.app->Screen.SetCursor(crHourGlass);
    d.form->Button2.SetEnabled(false);
    EXPECT_EQ(d.app->MessageBox("text", "Setup", kMbIconExclamation), 2);
    EXPECT_EQ(d.app->MessageBox("again", "Setup", kMbOk), kIdOk);
    const std::vector<std::string> expected = {
        "title PreSetup",
        "caption Pr\xE9-configura\xE7\xE3o",
        "rect 23 45 304 60 pen clBlack brush clWhite",
        "rect 24 45 30 60 pen clBlack brush clActiveCaption",
        "cursor crHourGlass",
        "button2 enabled=0 default=0 Abbr",
        "msgbox flags=0x0030 caption=Setup text=text",
        "answer 2",
        "msgbox flags=0x0000 caption=Setup text=again",
        "answer 1",
    };
    EXPECT_EQ(d.headless->Log(), expected);
}

TEST(Ui, HeadlessStepsWaitForTheShownWindowAndTheirPrefix) {
    Dialog d("click 2 @ label go; key enter; close");
    d.app->ProcessMessages();  // not shown: nothing plays
    d.form->Show();
    d.app->ProcessMessages();  // waits for "label go"
    EXPECT_EQ(d.clicks, "");
    // Records "label go now", which begins with the awaited "label go" and so frees the click and
    // the steps queued behind it.
    d.form->Label1.SetCaption("go now");
    d.app->ProcessMessages();  // plays all three
    EXPECT_EQ(d.clicks, "21");
    EXPECT_TRUE(d.app->Terminated());
    EXPECT_EQ(d.headless->PendingSteps(), 0u);
}

TEST(Ui, HeadlessIdleWithNothingToPlayClosesTheWindow) {
    // No recorded line will ever begin with "never", so without the idle close Run would wait for
    // good.
    Dialog d("click 1 @ never");
    d.form->Show();
    d.app->Run();  // must end
    EXPECT_TRUE(d.app->Terminated());
    EXPECT_EQ(d.headless->Lines("idle-close").size(), 1u);
    EXPECT_EQ(d.clicks, "");
}

TEST(Ui, HeadlessBadStepsAreRejected) {
    // In turn: a button other than 1 and 2, an unknown verb, a key without a name, an answer that
    // is no number, and a word after a verb that takes none. The constructor throws, before a step
    // is played.
    for (const char* bad : {"click 3", "press 1", "key", "answer x", "close now"})
        EXPECT_THROW(THeadlessBackend{bad}, Exception) << bad;
}

TEST(Ui, RegistryForcedNamesAndAutomaticChoice) {
    EXPECT_STREQ(SelectUiBackend("headless")->Name(), "headless");
    EXPECT_THROW(SelectUiBackend("no-such-backend"), Exception);
    bool hasHeadless = false;
    for (const TUiBackendInfo* info : UiBackends()) hasHeadless |= std::string(info->Name) == "headless";
    EXPECT_TRUE(hasHeadless);
}

}  // namespace
}  // namespace presetup
