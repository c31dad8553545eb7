# The X11 backend: FLTK linked statically (libfltk.a), the X libraries dynamically, so the
# program runs on any machine with X and stays small. Without FLTK the backend is absent.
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
  target_sources(presetup_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fltk_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fltk_message_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fltk_backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11_registry.cpp
  )
  target_include_directories(presetup_ui SYSTEM PRIVATE ${PRESETUP_FLTK_INCLUDE})
  # The order is the static library's: FLTK first, then what it calls.
  target_link_libraries(presetup_ui PUBLIC ${PRESETUP_FLTK_STATIC}
    ${X11_Xrender_LIB} ${X11_Xcursor_LIB} ${X11_Xfixes_LIB} ${X11_Xext_LIB} ${X11_Xft_LIB}
    ${PRESETUP_FONTCONFIG_LIB} ${X11_Xinerama_LIB} ${X11_X11_LIB} Threads::Threads m)
  list(APPEND PRESETUP_UI_BACKENDS x11)
endif()
