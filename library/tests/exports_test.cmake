# Compares the dynamic symbols libflivo.so defines with the functions
# flivo.h declares, both ways: every declared function is exported, and
# nothing else is.
#
#   cmake -DHEADER=flivo.h -DLIBRARY=libflivo.so -DNM=nm -P exports_test.cmake

# Declared: in the header without its comments and preprocessor lines, every
# name directly followed by "(" is a function (function pointer types read
# "(*Name)(" and do not count).
file(READ "${HEADER}" text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
string(REGEX REPLACE "//[^\n]*" "" text "${text}")
string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\n" text "${text}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t\n]*\\([^*]" calls "${text}")
set(declared "")
foreach(call ${calls})
  string(REGEX REPLACE "[ \t\n]*\\(.$" "" name "${call}")
  list(APPEND declared ${name})
endforeach()
list(REMOVE_DUPLICATES declared)
list(SORT declared)
list(LENGTH declared count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} functions found in ${HEADER}: ${declared}")
endif()

# Exported: every symbol the library defines in its dynamic symbol table.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${nm_out}")
set(exported "")
foreach(line ${lines})
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)

set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
if(missing OR extra)
  message(FATAL_ERROR "declared but not exported: ${missing}\nexported but not declared: ${extra}")
endif()
message(STATUS "${count} functions declared and exported")
