# GoogleTest built from source with the project's own flags, so that it is
# -m32 (and sanitized in the sanitizer build) like the code under test.
if(TARGET GTest::gtest)
  return()
endif()

set(VANTOREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest source tree (Debian package googletest)")
if(NOT EXISTS ${VANTOREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR
    "GoogleTest sources not found in ${VANTOREL_GTEST_SOURCE_DIR}. "
    "Run scripts/setup.sh (installs the googletest package) or set VANTOREL_GTEST_SOURCE_DIR.")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VANTOREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib} AND NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
