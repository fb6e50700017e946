# The C++ runtime is linked statically: the module may need only libraries
# every Linux server has.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(allowed libc.so.6 libdl.so.2 libm.so.6 ld-linux.so.2)

run_tool(dynamic ${READELF} -d ${MODULE})
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(needed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" lib "${entry}")
  list(APPEND needed ${lib})
endforeach()

set(unexpected ${needed})
list(REMOVE_ITEM unexpected ${allowed})
if(unexpected)
  message(FATAL_ERROR "NEEDED lists [${unexpected}] beside the system libraries; "
    "link it statically or drop the dependency (allowed: ${allowed})")
endif()
# dlopen/dlsym bind to versions that old systems define only in libdl.
if(NOT "libdl.so.2" IN_LIST needed)
  message(FATAL_ERROR "libdl.so.2 is not NEEDED: glibc before 2.34 would not resolve dlopen")
endif()
message(STATUS "NEEDED: ${needed}")
