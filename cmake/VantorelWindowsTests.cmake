# The Windows substitute server, the tests and the simulator: a nested build of this tree with
# the posix-thread mingw-w64 compiler, loading the module built here, and one test that runs
# the test program under Wine.
include(ExternalProject)

set(VANTOREL_WINDOWS_HOST_DIR ${CMAKE_BINARY_DIR}/windows-host)
ExternalProject_Add(vantorel_windows_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VANTOREL_WINDOWS_HOST_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-i686-posix.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DVANTOREL_WERROR=${VANTOREL_WERROR}
    -DVANTOREL_WINDOWS_HOST=ON
    -DVANTOREL_PREBUILT_MODULE=$<TARGET_FILE:vantorel>
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  DEPENDS vantorel)

find_program(VANTOREL_WINE NAMES wine)
if(NOT VANTOREL_WINE)
  message(WARNING "wine not found (scripts/setup.sh installs it): the Windows tests are not registered")
  return()
endif()
add_test(NAME windows.behaviour_tests_under_wine
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_under_wine.sh ${CMAKE_BINARY_DIR}
    ${VANTOREL_WINDOWS_HOST_DIR}/tests/vantorel_tests.exe)
set_tests_properties(windows.behaviour_tests_under_wine PROPERTIES LABELS wine TIMEOUT 1200)
