# The X11 backend: FLTK (libfltk.a) and the backend built into a shared module, presetup_x11,
# that needs the X libraries; the window layer only carries a loader (x11_module.cpp), so no
# program that links it needs an X library to start. A program that offers the backend embeds
# the module (app/, as LH5) or reads it from the build (the window tests), and exports what the
# module imports (presetup_x11_module_host). Without FLTK the backend is absent.
find_library(PRESETUP_FLTK_STATIC NAMES libfltk.a)
find_path(PRESETUP_FLTK_INCLUDE FL/Fl.H)
find_package(X11 QUIET)
find_library(PRESETUP_FONTCONFIG_LIB fontconfig)
find_package(Threads)
set(_presetup_fltk_found OFF)
if(NOT WIN32 AND PRESETUP_FLTK_STATIC AND PRESETUP_FLTK_INCLUDE AND X11_FOUND AND X11_Xft_FOUND
   AND X11_Xinerama_FOUND AND X11_Xcursor_FOUND AND X11_Xfixes_FOUND AND X11_Xrender_FOUND
   AND X11_Xext_FOUND AND PRESETUP_FONTCONFIG_LIB AND Threads_FOUND)
  set(_presetup_fltk_found ON)
endif()
option(PRESETUP_WITH_FLTK "Build the X11 window backend with FLTK" ${_presetup_fltk_found})
if(PRESETUP_WITH_FLTK AND NOT _presetup_fltk_found)
  message(WARNING "PRESETUP_WITH_FLTK is on but FLTK (libfltk1.3-dev) or the X libraries are missing: no x11 backend")
  set(PRESETUP_WITH_FLTK OFF)
endif()
if(PRESETUP_WITH_FLTK)
  target_sources(presetup_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/x11_module.cpp)
  target_link_libraries(presetup_ui PUBLIC ${CMAKE_DL_LIBS})

  add_library(presetup_x11 MODULE
    ${CMAKE_CURRENT_LIST_DIR}/fltk_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fltk_message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fltk_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_registry.cpp
  )
  set_target_properties(presetup_x11 PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  find_package(Freetype REQUIRED)  # Xft's headers include FreeType's
  target_include_directories(presetup_x11 SYSTEM PRIVATE ${PRESETUP_FLTK_INCLUDE} ${FREETYPE_INCLUDE_DIRS})
  # Small, as the stub carries it; its one export is the registry entry, everything of FLTK
  # stays inside. No C++ runtime of its own: the loading program's serves (-nodefaultlibs
  # drops libstdc++ and libgcc_s; libgcc's helpers are linked in), and its unwinder is reached
  # through the program's __wrap__Unwind_Resume (x11_module.cpp).
  target_compile_options(presetup_x11 PRIVATE $<$<CONFIG:Release,MinSizeRel>:-Os> -ffunction-sections -fdata-sections)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/presetup_x11.map "{ global: PresetupX11Backend; local: *; };\n")
  target_link_options(presetup_x11 PRIVATE -nodefaultlibs -Wl,--wrap=_Unwind_Resume -Wl,--gc-sections
    -Wl,--version-script=${CMAKE_CURRENT_BINARY_DIR}/presetup_x11.map $<$<CONFIG:Release,MinSizeRel>:-s>)
  # The order is the static library's: FLTK first, then what it calls.
  target_link_libraries(presetup_x11 PRIVATE ${PRESETUP_FLTK_STATIC}
    ${X11_Xrender_LIB} ${X11_Xcursor_LIB} ${X11_Xfixes_LIB} ${X11_Xext_LIB} ${X11_Xft_LIB}
    ${PRESETUP_FONTCONFIG_LIB} ${X11_Xinerama_LIB} ${X11_X11_LIB} ${CMAKE_DL_LIBS} m c gcc)
  presetup_glibc_floor(presetup_x11 MODULE)

  # The C++ runtime and window-layer names the module imports, for the programs that load it:
  # a linker script that pulls them in (EXTERN) and a dynamic list that exports them.
  set(PRESETUP_X11_IMPORTS ${CMAKE_CURRENT_BINARY_DIR}/presetup_x11_imports)
  add_custom_command(OUTPUT ${PRESETUP_X11_IMPORTS}.ld ${PRESETUP_X11_IMPORTS}.list
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:presetup_x11> -DOUT=${PRESETUP_X11_IMPORTS}
      -P ${PROJECT_SOURCE_DIR}/cmake/module_imports.cmake
    DEPENDS presetup_x11 ${PROJECT_SOURCE_DIR}/cmake/module_imports.cmake
    COMMENT "Listing the names the x11 module imports")
  add_custom_target(presetup_x11_imports DEPENDS ${PRESETUP_X11_IMPORTS}.ld ${PRESETUP_X11_IMPORTS}.list)
  set(PRESETUP_X11_IMPORTS ${PRESETUP_X11_IMPORTS} PARENT_SCOPE)

  list(APPEND PRESETUP_UI_BACKENDS x11)
endif()

# Makes target a program that can load the x11 module: it links and exports what the module
# imports.
function(presetup_x11_module_host target)
  if(NOT PRESETUP_WITH_FLTK)
    return()
  endif()
  add_dependencies(${target} presetup_x11_imports)
  target_link_options(${target} PRIVATE ${PRESETUP_X11_IMPORTS}.ld -Wl,--dynamic-list=${PRESETUP_X11_IMPORTS}.list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PRESETUP_X11_IMPORTS}.ld ${PRESETUP_X11_IMPORTS}.list)
endfunction()
