# cmake -DNM=nm -DMODULE=<shared module> -DOUT=<prefix> -P module_imports.cmake
#
# Lists what a shared module built without a C++ runtime of its own imports from the program
# that loads it: the C++ runtime and unwinder (mangled names, __cxa_*, __gxx_*, _Unwind_*, the
# unwinder's names the module's link wraps) and
# the project's functions (mangled names too). Writes <prefix>.ld, a linker script whose
# EXTERN pulls those names into the program from the static libraries, and <prefix>.list, a
# dynamic list that exports them. The C and X libraries' names are left to the module's own
# dependencies.
execute_process(COMMAND ${NM} -D --undefined-only --format=just-symbols ${MODULE}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} cannot read ${MODULE}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")
set(names "")
foreach(name IN LISTS undefined)
  string(REGEX REPLACE "@.*" "" name "${name}")
  if(name MATCHES "^(_Z|__cxa_|__gxx_|_Unwind_|__wrap__Unwind_|__dynamic_cast$)")
    list(APPEND names ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names "\n  " extern)
list(JOIN names ";\n  " exported)
file(WRITE ${OUT}.ld.new "/* Generated from ${MODULE}: the names it imports from its program. */\nEXTERN(\n  ${extern}\n)\n")
file(WRITE ${OUT}.list.new "{\n  ${exported};\n};\n")
# Rewritten only when changed, so the programs are linked again only then.
foreach(suffix ld list)
  file(COPY_FILE ${OUT}.${suffix}.new ${OUT}.${suffix} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.${suffix}.new)
endforeach()
