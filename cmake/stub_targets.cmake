# The stub targets of cmake/stub_targets.txt, for the CMake files that need them. Sets
#   PRESETUP_STUB_TARGETS            the targets' names, in the table's order
#   PRESETUP_STUB_<FIELD>_<target>   each field of each target's line (FIELD: STUB, WINDOWS,
#                                    SYSTEM, PROCESSOR, DEFAULT, TOOLCHAIN, ...)
#   PRESETUP_BUILT_STUB_TARGET       the target of the stub this build makes: the line whose
#                                    system and processor are this build's (linux when none is)
set(PRESETUP_STUB_TARGETS_FILE ${CMAKE_CURRENT_LIST_DIR}/stub_targets.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PRESETUP_STUB_TARGETS_FILE})
set(PRESETUP_STUB_FIELDS TARGET STUB WINDOWS SYSTEM PROCESSOR DEFAULT TOOLCHAIN COMPILER PACKAGE FOLDER VARIABLE)
file(STRINGS ${PRESETUP_STUB_TARGETS_FILE} stub_lines REGEX "^[^#]")
set(PRESETUP_STUB_TARGETS "")
set(PRESETUP_BUILT_STUB_TARGET linux)
foreach(line IN LISTS stub_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  list(LENGTH PRESETUP_STUB_FIELDS expected)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${PRESETUP_STUB_TARGETS_FILE}: ${count} fields, not ${expected}: ${line}")
  endif()
  list(GET fields 0 target)
  list(APPEND PRESETUP_STUB_TARGETS ${target})
  foreach(field value IN ZIP_LISTS PRESETUP_STUB_FIELDS fields)
    set(PRESETUP_STUB_${field}_${target} ${value})
  endforeach()
  if(CMAKE_SYSTEM_NAME STREQUAL PRESETUP_STUB_SYSTEM_${target} AND
     CMAKE_SYSTEM_PROCESSOR MATCHES "^(${PRESETUP_STUB_PROCESSOR_${target}})$")
    set(PRESETUP_BUILT_STUB_TARGET ${target})
  endif()
endforeach()
