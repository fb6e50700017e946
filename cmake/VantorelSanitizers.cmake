# The sanitizer build instruments everything, the module included, so the
# flags go on the global compile and link lines rather than on one target.
if(VANTOREL_SANITIZE)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "VANTOREL_SANITIZE is not supported for the Windows build")
  endif()
  set(VANTOREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${VANTOREL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
