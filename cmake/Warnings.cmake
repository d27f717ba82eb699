# Warnings as errors on gcc and clang; clang also checks the thread-safety annotations.
add_library(pellex_warnings INTERFACE)
target_compile_options(pellex_warnings INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(pellex_warnings INTERFACE -Wthread-safety)
endif()
