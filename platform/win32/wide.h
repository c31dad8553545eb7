// Text at the boundary of the wide Windows API.
//
// The engine and the bootstrapper keep their texts as Windows-1252 bytes, whatever the code
// page of the system they run on; every text that reaches Windows is converted to UTF-16 here
// with code page 1252 named explicitly, so "Pré-configuração" reads the same on a Russian or
// a Japanese system as on a Western one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace presetup::win32 {

// Every byte maps to a character (the five bytes Windows-1252 leaves undefined map to the
// control characters of the same value, as Windows itself does).
std::wstring Widen(const std::string& cp1252);
// nullopt when some character has no Windows-1252 byte (a name made by another program).
std::optional<std::string> Narrow(const std::wstring& wide);
// As Narrow, with '?' for each character Windows-1252 cannot hold; for messages only.
std::string NarrowLossy(const std::wstring& wide);

// UTF-8 <-> UTF-16, for the tools' command lines and consoles.
std::wstring WidenUtf8(const std::string& utf8);
std::string NarrowUtf8(const std::wstring& wide);

// The program's arguments (the program's name first) from the wide command line, as UTF-8:
// the narrow ones Windows hands to main are in the ANSI code page, which cannot spell every
// name.
std::vector<std::string> Utf8Arguments();

// The system's text for an error code of GetLastError, as Windows-1252 ("" when none).
std::string ErrorText(unsigned long code);
// The same in UTF-8, for logs.
std::string ErrorTextUtf8(unsigned long code);

}  // namespace presetup::win32
