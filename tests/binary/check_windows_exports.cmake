# The DLL exports the entry points undecorated, plus the decorated stdcall
# name of GiveFnptrsToDll, and depends on Windows' own DLLs only.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# Lower case; api-ms-win-* API sets are system DLLs too.
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll psapi.dll ntdll.dll
  ws2_32.dll shell32.dll ole32.dll version.dll winmm.dll)

run_tool(headers ${OBJDUMP} -p ${MODULE})

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" table "${headers}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
set(exports)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${row}")
  string(STRIP "${name}" name)
  list(APPEND exports ${name})
endforeach()
expect_same_set("exported names" "${EXPECTED_EXPORTS};_GiveFnptrsToDll@8" "${exports}")

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(bad)
set(dlls)
foreach(entry IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  list(APPEND dlls ${dll})
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
    list(APPEND bad ${dll})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "imports non-system DLLs [${bad}]: link the runtime statically (-static)")
endif()
message(STATUS "imported DLLs: ${dlls}")
