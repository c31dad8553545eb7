# The terminal backend needs nothing beyond POSIX (Windows has its own window backend).
if(WIN32)
  return()
endif()
target_sources(presetup_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/text_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tty_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tty_registry.cpp
)
list(APPEND PRESETUP_UI_BACKENDS tty)
