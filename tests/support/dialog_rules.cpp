#include "tests/support/dialog_rules.h"

#include <gtest/gtest.h>

namespace presetup::test {

namespace {

struct Case {
    const char* what;
    TActs acts;
    const char* clicks;       // the buttons pressed, in order
    int focus;                // the button with the focus afterwards; 0: either
    bool ends;                // the application is told to terminate (cancel, close)
    bool cancelEnds = false;  // Button2 terminates, as the bootstrapper's cancel does
    bool button1Off = false;  // Button1 disabled before the window is shown
    bool button2Off = false;  // Button2 disabled before the window is shown
};

const Case kCases[] = {
    {"Enter presses the focused default button", {"enter"}, "1", 1, false},
    {"Esc does nothing", {"esc"}, "", 1, false},
    {"an accelerator presses its button, in either case", {"c", "C"}, "22", 0, false},
    {"a letter that marks no button does nothing", {"x", "k"}, "1", 1, false},
    {"Tab moves the focus to the other button", {"tab", "enter"}, "2", 2, false},
    {"Tab goes round", {"tab", "tab", "enter"}, "1", 1, false},
    {"Tab passes over a disabled button", {"tab", "enter"}, "1", 1, false, false, false, true},
    {"a disabled button takes no key and no click", {"k", "click1", "c"}, "2", 0, false, false, true},
    {"disabled buttons take no Enter", {"enter", "c", "click2"}, "", 0, false, false, true, true},
    {"a click presses its button", {"click2", "click1"}, "21", 0, false},
    {"cancel is final: the input behind it reaches no one", {"c", "enter", "tab", "enter", "k"}, "2", 0, true, true},
    {"closing the window ends the application and keeps the window", {"close"}, "", 0, true},
};

struct BoxCase {
    const char* what;
    uint16_t flags;
    TActs acts;
    int answer;
};

const BoxCase kBoxCases[] = {
    {"Enter answers OK", kMbOk | kMbIconExclamation, {"enter"}, kIdOk},
    {"Esc answers a box with only OK", kMbOk, {"esc"}, kIdOk},
    {"Esc answers Cancel", kMbOkCancel, {"esc"}, kIdCancel},
    {"OK and Cancel mark no letter", kMbOkCancel, {"c", "x", "enter"}, kIdOk},
    {"No's letter", kMbYesNo | kMbIconQuestion, {"n"}, kIdNo},
    {"Esc cannot answer a Yes/No box", kMbYesNo, {"esc", "Y"}, kIdYes},
};

std::string Shown(const TActs& acts) {
    std::string text;
    for (const std::string& act : acts) text += (text.empty() ? "" : " ") + act;
    return text;
}

}  // namespace

void CheckDialogRules(TDialogDriver& driver) {
    int number = 0;
    for (const Case& c : kCases) {
        ++number;
        if (!driver.Plays(c.acts)) continue;
        SCOPED_TRACE(driver.Name() + ": " + c.what + " (" + Shown(c.acts) + ")");
        TApplication app(driver.Backend(c.acts));
        TForm form(app);
        std::string clicks;
        form.SetCaption("Rules " + std::to_string(number));
        form.Button2.SetCaption("Can&celar");
        form.Button1.OnClick = [&] { clicks += '1'; };
        form.Button2.OnClick = [&] {
            clicks += '2';
            if (c.cancelEnds) app.Terminate();
        };
        if (c.button1Off) form.Button1.SetEnabled(false);
        if (c.button2Off) form.Button2.SetEnabled(false);
        form.Show();
        driver.Play(app, form, c.acts);
        EXPECT_EQ(clicks, c.clicks);
        if (c.focus) EXPECT_EQ(form.FocusedButton(), c.focus);
        if (c.ends || !driver.EndsWithItsInput()) EXPECT_EQ(app.Terminated(), c.ends);
        EXPECT_TRUE(form.Visible()) << "the window stays until the form is destroyed";
    }
}

void CheckBoxRules(TBoxDriver& driver) {
    int number = 0;
    for (const BoxCase& c : kBoxCases) {
        ++number;
        SCOPED_TRACE(driver.Name() + ": " + c.what + " (" + Shown(c.acts) + ")");
        EXPECT_EQ(driver.Answer(c.flags, "Box " + std::to_string(number), c.acts), c.answer);
    }
}

}  // namespace presetup::test
