# Installation and packages. On Linux: bin/arkive, the stubs in share/presetup/ (where arkive
# looks for them, relative to itself), the README and the arkive(1) man page; the .deb is made
# from that layout. On Windows everything sits side by side in one folder (arkive.exe finds
# the stubs beside it), packed as a zip. Each stub is installed under its target's name
# (cmake/stub_targets.txt): presetup (x86-64 Linux), presetup-arm64, presetup.exe (x86 Windows)
# and presetup-x64.exe.
include(GNUInstallDirs)
if(WIN32)
  set(PRESETUP_INSTALL_BIN .)
  set(PRESETUP_INSTALL_STUBS .)
  set(PRESETUP_INSTALL_DOC .)
else()
  set(PRESETUP_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
  set(PRESETUP_INSTALL_STUBS ${CMAKE_INSTALL_DATADIR}/presetup)
  set(PRESETUP_INSTALL_DOC ${CMAKE_INSTALL_DATADIR}/doc/presetup)
endif()

install(TARGETS arkive RUNTIME DESTINATION ${PRESETUP_INSTALL_BIN})
set(PRESETUP_OWN_STUB_NAME ${PRESETUP_STUB_STUB_${PRESETUP_BUILT_STUB_TARGET}})
if(TARGET presetup)
  install(PROGRAMS $<TARGET_FILE:presetup> DESTINATION ${PRESETUP_INSTALL_STUBS} RENAME ${PRESETUP_OWN_STUB_NAME})
endif()
install(FILES README.md DESTINATION ${PRESETUP_INSTALL_DOC})

# The other targets' stubs come from cross builds (scripts/cross.sh), each named by a variable
# of the target's name (PRESETUP_WINDOWS_X64_STUB for windows-x64). Each is staged in this
# build tree's share/presetup/ under its target's name, where the build tree's arkive finds it,
# and installed beside this build's own stub; presetup_staged_stubs copies them all.
set(staged_stubs "")
foreach(target IN LISTS PRESETUP_STUB_TARGETS)
  if(PRESETUP_STUB_TOOLCHAIN_${target} STREQUAL "-")
    continue()
  endif()
  string(TOUPPER ${target} variable)
  string(REPLACE "-" "_" variable ${variable})
  set(own app/presetup)
  if(PRESETUP_STUB_WINDOWS_${target} STREQUAL "yes")
    set(own app/presetup.exe)
  endif()
  set(PRESETUP_${variable}_STUB "" CACHE FILEPATH "${own} of a ${target} cross build")
  set(file ${PRESETUP_${variable}_STUB})
  set(name ${PRESETUP_STUB_STUB_${target}})
  if(NOT file OR name STREQUAL PRESETUP_OWN_STUB_NAME)
    continue()
  endif()
  set(staged ${PROJECT_BINARY_DIR}/share/presetup/${name})
  add_custom_command(OUTPUT ${staged} DEPENDS ${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${staged}
    COMMENT "Staging the stub ${name}")
  list(APPEND staged_stubs ${staged})
  install(PROGRAMS ${staged} DESTINATION ${PRESETUP_INSTALL_STUBS})
endforeach()
if(staged_stubs)
  add_custom_target(presetup_staged_stubs ALL DEPENDS ${staged_stubs})
endif()

if(NOT WIN32)
  # Man pages are installed compressed, as Debian keeps them.
  set(man_page ${PROJECT_BINARY_DIR}/man/arkive.1.gz)
  add_custom_command(OUTPUT ${man_page} DEPENDS ${PROJECT_SOURCE_DIR}/man/arkive.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/arkive.1 > ${man_page}
    COMMENT "Compressing the arkive(1) man page")
  add_custom_target(presetup_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME presetup)
set(CPACK_PACKAGE_VENDOR "PreSetup")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting setup bootstrapper builder and archive tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME presetup-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # presetup_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PreSetup developers <presetup@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # arkive's own libraries; the stubs are copied into setups, not run here. With the glibc
  # floor (cmake/glibc_floor.cmake) the C++ runtime is linked in and glibc 2.17 is enough.
  if(PRESETUP_GLIBC_FLOOR)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.17)")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
  # The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "arkive packs a folder into a setup bootstrapper in one command: one executable that\n"
    "shows a small dialog, expands its archive into a temporary folder, starts the setup\n"
    "program it delivered, waits for it and deletes the temporary files. Stubs for Linux\n"
    "(x86-64, ARM64) and Windows (x86, x64) are included. arkive also packs, lists, extracts and tests the archives.")
endif()
include(CPack)
