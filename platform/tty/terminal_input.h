// Keyboard input for the terminal dialog, from a terminal or from a pipe.
//
// TKeyDecoder turns the bytes read into the keys the dialog knows: '\r' (Enter, also for
// '\n'), 27 (Esc), '\t', and printable characters. The escape sequences that cursor and
// function keys send ("\x1b[A", "\x1bOP", ...) are swallowed whole: their final letter must
// not reach the dialog, where it could be a button's accelerator. ESC followed by an ordinary
// character is Alt plus that character, which a dialog treats as the character.
//
// TRawTerminal switches a terminal to unbuffered, silent input while it is enabled, so each
// key arrives as it is typed; on anything that is not a terminal it does nothing. The
// previous settings come back when it is disabled or destroyed, and also when the program
// dies of a signal.
#pragma once

#include <memory>
#include <string>

namespace presetup::tty {

class TKeyDecoder {
public:
    // Appends the keys completed by data[0..size) to keys.
    void Feed(const char* data, size_t size, std::string& keys);
    // The input has paused (a read ended): a lone ESC still pending is the Esc key.
    void Pause(std::string& keys);

private:
    enum class State { Text, Escape, ControlSequence, SingleShift } state_ = State::Text;
    bool last_was_cr_ = false;  // "\r\n" from a terminal is one Enter
};

class TRawTerminal {
public:
    // Starts disabled.
    explicit TRawTerminal(int fd);
    TRawTerminal(const TRawTerminal&) = delete;
    TRawTerminal& operator=(const TRawTerminal&) = delete;
    ~TRawTerminal();
    void Enable(bool raw);
    bool Active() const { return active_; }

private:
    int fd_;
    bool terminal_ = false;  // fd is a terminal whose settings are saved
    bool active_ = false;
};

}  // namespace presetup::tty
