/*
 * Decodes input bytes into dialog keys with a four-state machine, and switches one terminal at a
 * time between its saved mode and unbuffered, silent input. Decoder state lives between calls, so
 * a sequence may arrive split over several Feed calls, and Pause settles a pending ESC. The saved
 * settings sit in file-level variables that the constructor, Enable, the destructor and the signal
 * handler share.
 */
#include "platform/tty/terminal_input.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace presetup::tty {

void TKeyDecoder::Feed(const char* data, size_t size, std::string& keys) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // The flag covers just the byte right after a CR: "\r\n" gives one '\r', "\r\n\n" gives
        // two.
        const bool wasCr = last_was_cr_;
        last_was_cr_ = false;
        switch (state_) {
        case State::Text:
            if (c == 27) {
                state_ = State::Escape;
            } else if (c == '\r') {
                keys += '\r';
                last_was_cr_ = true;
            } else if (c == '\n') {
                if (!wasCr) keys += '\r';
            } else if (c == '\t' || c >= 0x20) {
                if (c != 0x7F) keys += static_cast<char>(c);
            }
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::ControlSequence;
            } else if (c == 'O') {
                state_ = State::SingleShift;
            } else if (c == 27) {
                keys += '\x1b';  // Esc, and another sequence starts
            } else {
                // Alt plus a key: the key itself.
                state_ = State::Text;
                // Makes the loop visit this byte again, now in Text; at i == 0 the unsigned wrap
                // is undone by ++i.
                --i;
            }
            break;
        case State::ControlSequence:
            // Parameters and intermediates run until a final byte in 0x40..0x7E.
            if (c >= 0x40 && c <= 0x7E) state_ = State::Text;
            break;
        case State::SingleShift: state_ = State::Text; break;
        }
    }
}

void TKeyDecoder::Pause(std::string& keys) {
    if (state_ == State::Escape) {
        keys += '\x1b';
        state_ = State::Text;
    }
}

namespace {

// One terminal at a time is raw; its saved settings are kept where a signal handler can
// reach them.
termios gSaved;
int gSavedFd = -1;
struct sigaction gPrevious[4];
constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreAndReraise(int sig) {
    if (gSavedFd >= 0) tcsetattr(gSavedFd, TCSANOW, &gSaved);
    // With the default action back, the raised signal ends the process as it would have without
    // this handler.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

TRawTerminal::TRawTerminal(int fd) : fd_(fd) {
    // Testing gSavedFd first keeps a second object from overwriting the settings held for the
    // first.
    if (gSavedFd >= 0 || !isatty(fd) || tcgetattr(fd, &gSaved) != 0) return;
    gSavedFd = fd;
    terminal_ = true;
    struct sigaction action {};
    action.sa_handler = RestoreAndReraise;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

TRawTerminal::~TRawTerminal() {
    if (!terminal_) return;
    Enable(false);
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gSavedFd = -1;
}

void TRawTerminal::Enable(bool raw) {
    if (!terminal_ || raw == active_) return;
    termios settings = gSaved;
    if (raw) {
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
    }
    // A failed switch leaves active_ unchanged, so the next Enable call tries again.
    if (tcsetattr(fd_, TCSANOW, &settings) == 0) active_ = raw;
}

}  // namespace presetup::tty
