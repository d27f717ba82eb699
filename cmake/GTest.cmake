# GoogleTest and GoogleMock built from source inside every build tree, so each
# configuration (sanitizers, the ARM cross build) compiles them with its own
# flags. Provides GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main.
set(PELLEX_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest source tree (the one libgtest-dev and libgmock-dev ship)")
if(NOT EXISTS "${PELLEX_GTEST_SOURCE_DIR}/CMakeLists.txt"
   OR NOT EXISTS "${PELLEX_GTEST_SOURCE_DIR}/googlemock/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${PELLEX_GTEST_SOURCE_DIR}; install them "
                        "with: apt-get install -y libgtest-dev libgmock-dev")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)

# GoogleTest is built with its own warning flags and never with ours: our
# -Werror reaches only targets that link pellex_warnings. Its headers are
# SYSTEM includes of the test targets, so they are not checked either.
add_subdirectory("${PELLEX_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)

foreach(_pellex_gtest_target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_pellex_gtest_target})
        add_library(GTest::${_pellex_gtest_target} ALIAS ${_pellex_gtest_target})
    endif()
endforeach()
