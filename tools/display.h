// How arkive shows names and messages: UTF-8 text with host paths, control characters
// escaped, whatever the bytes an archive or the engine carries.
#pragma once

#include <string>

namespace presetup::cli {

// An entry name (Windows-1252) as UTF-8, its control characters as octal escapes ("\033").
std::string ShownName(const std::string& name);
// UTF-8 text (a host path, a name given on the command line) with its control characters as
// octal escapes, so that a line stays one line.
std::string ShownText(const std::string& utf8);

// A message for stderr: the engine's DOS paths ("Z:\tmp\caf\xe9.qlt") become host paths in
// UTF-8 ("/tmp/café.qlt"), Windows-1252 text becomes UTF-8 (text that is UTF-8 already stays),
// control characters become octal escapes.
std::string ShownMessage(const std::string& text);

}  // namespace presetup::cli
