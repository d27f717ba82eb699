# Warnings as errors on gcc and clang; clang also checks the thread-safety annotations.
# The two lists are also what the platform build file must carry (tests/check_android_mk.py).
set(PELLEX_WARNING_FLAGS -Wall -Wextra -Werror)
set(PELLEX_CLANG_WARNING_FLAGS -Wthread-safety)
add_library(pellex_warnings INTERFACE)
target_compile_options(pellex_warnings INTERFACE ${PELLEX_WARNING_FLAGS})
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(pellex_warnings INTERFACE ${PELLEX_CLANG_WARNING_FLAGS})
endif()
