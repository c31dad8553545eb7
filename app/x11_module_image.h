// The x11 window module that the Linux stub carries in its own file (platform/x11/x11_module.h):
// stored LH5-compressed in the program's read-only data and expanded with the engine on demand.
#pragma once

#include <cstdint>
#include <vector>

namespace presetup {

// The module's file image; empty when what the stub carries does not expand to it (a damaged
// file), so that the window falls back as it does on a machine without X.
std::vector<uint8_t> CarriedX11Module();

}  // namespace presetup
