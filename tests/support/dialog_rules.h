// The dialog's rules as every window backend must keep them (platform/ui_backend.h), as two
// tables: what the user does in the dialog and what its form then sees, and the keys that
// answer a message box. A driver does each act through its backend's own input (a script, a
// pipe, X events, window messages), so one table holds every backend to the same rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_backend.h"

namespace presetup::test {

// What the user does, one word an act: "enter", "esc", "tab", "click1", "click2", "close", or
// one character typed.
using TActs = std::vector<std::string>;

class TDialogDriver {
public:
    virtual ~TDialogDriver() = default;
    virtual std::string Name() const = 0;
    // The backend for one case; drivers that play a script or a pipe take the acts here.
    virtual std::unique_ptr<TUiBackend> Backend(const TActs& acts) = 0;
    // Does the acts on the shown form, then pumps until they have all been handled (and, for
    // a script or a pipe, to its end, which closes the window).
    virtual void Play(TApplication& app, TForm& form, const TActs& acts) = 0;
    // The end of what it plays closes the window, as a script's or a pipe's end does.
    virtual bool EndsWithItsInput() const = 0;
    // Whether it can do these acts (a pipe has no mouse, and closes only by its end).
    virtual bool Plays(const TActs&) const { return true; }
};

// Runs the dialog table through the driver; each failure names the case and the backend.
void CheckDialogRules(TDialogDriver& driver);

class TBoxDriver {
public:
    virtual ~TBoxDriver() = default;
    virtual std::string Name() const = 0;
    // The answer of a box with these flags and caption that the acts are typed at.
    virtual int Answer(uint16_t flags, const std::string& caption, const TActs& acts) = 0;
};

// Runs the message box table through the driver.
void CheckBoxRules(TBoxDriver& driver);

}  // namespace presetup::test
