# Programs that run on any x86-64 or ARM64 Linux with glibc 2.17 or later (RHEL 7, Ubuntu
# 14.04 and later; on ARM64 every glibc): the C++ runtime and libgcc linked in, and every C
# library call that a newer glibc gave a newer version bound to the 2.17 one through
# platform/posix/glibc_floor.cpp. Only plain builds do this: the sanitizers intercept the
# newest versions of these calls.
set(_presetup_floor_default OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$"
   AND NOT PRESETUP_SANITIZE AND NOT PRESETUP_BUILD_FUZZERS)
  set(_presetup_floor_default ON)
endif()
option(PRESETUP_GLIBC_FLOOR "Link arkive and the Linux stub to run on glibc 2.17 and later" ${_presetup_floor_default})

# The calls glibc_floor.cpp wraps; a wrapped name the program never calls costs nothing.
set(PRESETUP_GLIBC_FLOOR_WRAPPED
  __libc_start_main
  pthread_create pthread_join pthread_detach pthread_once pthread_key_create __pthread_key_create
  pthread_key_delete pthread_getspecific pthread_setspecific pthread_sigmask pthread_cond_clockwait
  dlopen dlsym dlclose dlerror
  log pow exp log2 exp2 logf log2f expf exp2f powf
  stat stat64 lstat lstat64 fstat fstat64 fstatat fstatat64
  getentropy arc4random
  __cxa_thread_atexit_impl)

if(PRESETUP_GLIBC_FLOOR)
  add_library(presetup_glibc_floor OBJECT ${PROJECT_SOURCE_DIR}/platform/posix/glibc_floor.cpp)
  # No stack protector or fortified calls of a newer version inside the wrappers themselves.
  target_compile_options(presetup_glibc_floor PRIVATE -fno-stack-protector -U_FORTIFY_SOURCE -fPIC
    -ffunction-sections -fdata-sections)
endif()

# Applies the floor to target: an executable, which links the C++ runtime and libgcc in, or
# with MODULE a shared module, whose program brings those.
function(presetup_glibc_floor target)
  if(NOT PRESETUP_GLIBC_FLOOR)
    return()
  endif()
  if(NOT ARGV1 STREQUAL "MODULE")
    # What the program does not call of the static C++ runtime is dropped.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
  set(wraps "")
  foreach(name IN LISTS PRESETUP_GLIBC_FLOOR_WRAPPED)
    list(APPEND wraps "-Wl,--wrap=${name}")
  endforeach()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:presetup_glibc_floor>)
  target_link_options(${target} PRIVATE ${wraps})
  # libpthread and libdl hold the calls of their names on glibc 2.17.
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -l:libdl.so.2 -Wl,--pop-state)
endfunction()
