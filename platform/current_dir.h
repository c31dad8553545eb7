// The process's current directory as the host layers reset it (dos_path.cpp owns the state).
#pragma once

#include <string>

namespace presetup::dos {

// Back to "C:\", as at process start; called when the drive table is re-read.
void ResetCurrentDir();

#ifdef _WIN32
// Windows: the process's own current directory follows the DOS one (SetCurrentDirectory), so
// that the directory the program was started in is not held, and a started program inherits
// the current one. REQUIRES: full is an existing directory, fully qualified.
void HostSetCurrentDir(const std::string& full);
#endif

}  // namespace presetup::dos
