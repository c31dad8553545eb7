// Console lines on POSIX: standard output and standard error, past a closed pipe.
#include "platform/console.h"

#include <cstdio>

#include "platform/stop_signals.h"

namespace presetup {

bool ConsoleLine(TConsoleStream stream, const std::string& utf8) {
    // After what stdio holds, and past a closed pipe without its signal: the run goes on to its
    // clean-up and its own exit code when nobody reads its messages any more.
    std::FILE* out = stream == TConsoleStream::Out ? stdout : stderr;
    const bool flushed = std::fflush(out) == 0;
    return WriteWithoutPipeSignal(fileno(out), utf8 + "\n") && flushed;
}

}  // namespace presetup
