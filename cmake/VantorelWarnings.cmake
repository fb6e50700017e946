# Warning flags shared by every target of the project.
add_library(vantorel_warnings INTERFACE)
target_compile_options(vantorel_warnings INTERFACE -Wall -Wextra -Wshadow -Wsign-conversion)
if(VANTOREL_WERROR)
  target_compile_options(vantorel_warnings INTERFACE -Werror)
endif()
