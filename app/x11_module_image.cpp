#include "app/x11_module_image.h"

#include <exception>

#include "archive/arkive.h"
#include "platform/stream.h"
#include "x11_module_lh5.h"  // generated: the compressed module's file, size and checksum

// The compressed module, as the build made it, in a read-only section of its own.
__asm__(
    ".pushsection .rodata.presetup_x11_module,\"a\",@progbits\n"
    ".globl presetup_x11_module_lh5\n"
    ".hidden presetup_x11_module_lh5\n"
    "presetup_x11_module_lh5:\n"
    ".incbin \"" PRESETUP_X11_MODULE_LH5
    "\"\n"
    ".popsection\n");
extern "C" [[gnu::visibility("hidden")]] const uint8_t presetup_x11_module_lh5[];

namespace presetup {

std::vector<uint8_t> CarriedX11Module() {
    try {
        TMemoryStream source(
            std::vector<uint8_t>(presetup_x11_module_lh5, presetup_x11_module_lh5 + kX11ModulePackedSize));
        TMemoryStream image;
        TArkive engine;
        int32_t checksum = 0;
        const int32_t written =
            engine.RunCodec(image, source, kX11ModulePackedSize, kX11ModuleSize, kMethodLH5, checksum, pmExpand, false);
        if (written != kX11ModuleSize || static_cast<uint32_t>(checksum) != kX11ModuleChecksum) return {};
        return std::move(image.Bytes());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace presetup
