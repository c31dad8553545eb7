// The bootstrapper's load configuration: the loader resolves the program's own imports, and
// every DLL those load in turn, from System32 only (DependentLoadFlags), so that a DLL planted
// beside a downloaded setup.exe is never loaded. The linker neither fills the load
// configuration directory nor knows the flag: the structure lives in a section of its own,
// which the post-link step (cmake/pe_load_config.cpp) names in the directory.
#include <windows.h>

namespace {

// The layout of the program's own width: IMAGE_LOAD_CONFIG_DIRECTORY32 in an x86 stub, whose
// safe exception handler table stays empty, as in any image linked without one.
constexpr IMAGE_LOAD_CONFIG_DIRECTORY LoadConfig() {
    IMAGE_LOAD_CONFIG_DIRECTORY config{};
    config.Size = sizeof config;
    config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;  // DependentLoadFlags in newer headers
    return config;
}

}  // namespace

// Referenced from nowhere: the link keeps it as a root (app/CMakeLists.txt).
extern "C" __attribute__((section(".ldcfg"), used)) constinit const IMAGE_LOAD_CONFIG_DIRECTORY presetup_load_config =
    LoadConfig();
