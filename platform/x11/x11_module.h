// The x11 backend as a shared module that the program carries inside its own file.
//
// FLTK and the X libraries live in the module (platform/x11/ui_backend.cmake builds it), so the
// program itself needs only the C library to start: on a machine without X the module's
// libraries are missing, loading it fails, and the registry passes over the x11 backend as it
// does when no display can be opened. The module is loaded at most once, the first time the
// registry asks whether x11 can run, and stays loaded for the rest of the process (FLTK keeps
// handlers and windows that outlive any one form).
//
// The module finds the C++ runtime and the window layer's functions in the program that loads
// it, which exports the names the module imports (cmake/module_imports.cmake lists them).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui_backend.h"

namespace presetup::x11 {

// The module's file image (an ELF shared object), empty when it cannot be had.
using TModuleImage = std::vector<uint8_t> (*)();

// Says where the module comes from; until this is called the x11 backend cannot run.
// REQUIRES: called before the first SelectUiBackend.
void CarryModule(TModuleImage image);

// The registry entry the module exports under kModuleEntry, an extern "C" function.
using TModuleEntry = const TUiBackendInfo* (*)();
inline constexpr const char* kModuleEntry = "PresetupX11Backend";

}  // namespace presetup::x11
