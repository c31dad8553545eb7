// Text for whoever started the program from a command line: POSIX standard output and
// standard error; on Windows (a window program, which gets no console of its own) the
// standard handle the parent redirected, else the parent's console, attached on first use
// (AttachConsole(ATTACH_PARENT_PROCESS)).
#pragma once

#include <string>

namespace presetup {

enum class TConsoleStream { Out, Err };

// Writes one line (UTF-8, the line end is added). False when there is nowhere to write it
// (Windows: no redirected handle and no parent console) or the write fails (a full disk).
bool ConsoleLine(TConsoleStream stream, const std::string& utf8);

}  // namespace presetup
