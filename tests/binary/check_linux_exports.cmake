# The dynamic symbol table defines the entry points and nothing else: every
# other symbol would be visible to the server and could clash with another
# plug-in's.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run_tool(symbols ${NM} -D --defined-only --format=posix ${MODULE})
string(REPLACE "\n" ";" lines "${symbols}")
set(defined)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) [A-Za-z] ")
    string(REGEX REPLACE "@.*$" "" name "${CMAKE_MATCH_1}")
    list(APPEND defined ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES defined)
expect_same_set("exported symbols" "${EXPECTED_EXPORTS}" "${defined}")
