// A private X server for the window tests: Xvfb on a display number nobody uses, with the
// peers that drive and photograph windows (xdotool, ImageMagick's import).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace presetup::test {

// Runs a shell command; its standard output with trailing white space removed. exitCode
// (when not null) receives the exit status, -1 when it did not end normally.
std::string RunShell(const std::string& command, int* exitCode = nullptr);

// True when every named program is on PATH.
bool ProgramsOnPath(std::initializer_list<const char*> names);

// "#RRGGBB" of one pixel of a picture (ImageMagick's convert).
std::string PixelAt(const std::string& png, int x, int y);

// Waits until condition holds, looking every everyMs for up to timeoutMs; true when it held.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int everyMs = 20);

class Xvfb {
public:
    // Starts the server and waits until it takes connections; Running() tells if it does.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool Running() const { return running_; }
    // ":<n>", for DISPLAY.
    const std::string& Display() const { return display_; }

    // The id of the first mapped window whose title contains name, waiting up to timeoutMs
    // (long: a loaded machine may take seconds to start a program); empty when none appears.
    std::string FindWindow(const std::string& name, int timeoutMs = 30000) const;

private:
    int pid_ = -1;
    bool running_ = false;
    std::string display_;
};

}  // namespace presetup::test
