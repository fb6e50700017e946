# Old servers run old glibc: the module may require no symbol version newer
# than MAX_GLIBC, and none of the C++ runtime's (it is linked statically).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run_tool(table ${OBJDUMP} -T ${MODULE})
string(REPLACE "\n" ";" lines "${table}")
set(problems)
foreach(line IN LISTS lines)
  if(line MATCHES "[ (](GLIBCXX|CXXABI)_[0-9.]+")
    list(APPEND problems "${line}")
  elseif(line MATCHES "[ (]GLIBC_([0-9.]+)")
    if(CMAKE_MATCH_1 VERSION_GREATER MAX_GLIBC)
      list(APPEND problems "${line}")
    endif()
  endif()
endforeach()
if(problems)
  string(REPLACE ";" "\n  " listed "${problems}")
  message(FATAL_ERROR "symbols needing more than glibc ${MAX_GLIBC} or a shared C++ runtime:\n  ${listed}\n"
    "Use header-only library parts, or bind the symbol to an older version (platform/linux/glibc_compat.h).")
endif()
string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${table}")
list(REMOVE_DUPLICATES versions)
message(STATUS "glibc versions required: ${versions}")
