// The process's current directory as the host layers reset it (dos_path.cpp owns the state).
#pragma once

namespace presetup::dos {

// Back to "C:\", as at process start; called when the drive table is re-read.
void ResetCurrentDir();

} // namespace presetup::dos
