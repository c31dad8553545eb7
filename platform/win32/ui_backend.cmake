# The Win32 window backend: only for Windows builds.
if(NOT WIN32)
  return()
endif()
target_sources(presetup_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_win32.cpp)
target_link_libraries(presetup_ui PUBLIC comctl32 gdi32 user32)
list(APPEND PRESETUP_UI_BACKENDS win32)
