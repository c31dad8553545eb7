# cmake -DARKIVE=<arkive> [-DEMULATOR=<runner>] -DMODULE=<shared module> -DOUT=<prefix> -P module_blob.cmake
#
# Compresses a shared module for a program to carry: <prefix>.lh5, a raw LH5 stream made by
# arkive, and <prefix>.h, the file's name and what expanding it must give back (its size and
# the byte sum arkive reports). A cross build's arkive runs under EMULATOR.
execute_process(COMMAND ${EMULATOR} ${ARKIVE} encode -m LH5 --best ${MODULE} ${OUT}.lh5
  OUTPUT_VARIABLE report RESULT_VARIABLE failed)
if(failed OR NOT report MATCHES "checksum ([0-9A-F]+)")
  message(FATAL_ERROR "arkive could not compress ${MODULE}: ${report}")
endif()
set(checksum ${CMAKE_MATCH_1})
file(SIZE ${MODULE} size)
file(SIZE ${OUT}.lh5 packed)
file(WRITE ${OUT}.h.new "// Generated from ${MODULE} by cmake/module_blob.cmake.
#pragma once
#define PRESETUP_X11_MODULE_LH5 \"${OUT}.lh5\"
inline constexpr int32_t kX11ModuleSize = ${size};
inline constexpr int32_t kX11ModulePackedSize = ${packed};
inline constexpr uint32_t kX11ModuleChecksum = 0x${checksum}u;
")
file(COPY_FILE ${OUT}.h.new ${OUT}.h ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.h.new)
