// What differs between the hosts, for the layers above platform/: the facts as constants, so
// that code speaks of Windows and POSIX without naming a host itself, and the few services
// that differ only in their system call.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace presetup {

#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

// Whether c separates the folders of a host path: '/' on every host, '\' on Windows too.
constexpr bool IsHostSeparator(char c) { return c == '/' || (kWindowsHost && c == '\\'); }
// The end of a line in the host's text files and consoles.
constexpr const char* kHostLineEnd = kWindowsHost ? "\r\n" : "\n";

// The local time of seconds since the epoch (the thread-safe form of localtime).
std::tm LocalTime(std::time_t seconds);

// The program's arguments, its name first, as UTF-8. Windows reads them from the wide command
// line, as the narrow ones main is handed are in the ANSI code page, which cannot spell every
// name; POSIX takes argv as it stands.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A host path from its UTF-8 spelling and back (Windows: UTF-16; POSIX: the bytes as they are).
THostPath HostPathOfUtf8(const std::string& utf8);
std::string Utf8OfHostPath(const THostPath& path);

}  // namespace presetup
