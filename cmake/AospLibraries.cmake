# The AOSP libutils, liblog and libcutils that Debian packages (android-libutils-dev,
# android-liblog-dev, android-libcutils-dev): the imported targets aosp::utils,
# aosp::log and aosp::cutils. Their headers follow our own platform/include as SYSTEM
# includes, so its system/camera.h and cutils/properties.h shadow Debian's. The
# libraries are not on the loader's path and come without pkg-config, so each is
# linked by path and reached at run time through the build rpath; the ARM cross
# build takes them from a private root unpacked into its build tree.
set(PELLEX_AOSP_INCLUDE_DIR "/usr/include/android" CACHE PATH "Headers of Debian's AOSP libraries")
set(PELLEX_AOSP_PACKAGES "android-libutils-dev android-liblog-dev android-libcutils-dev")
if(NOT EXISTS "${PELLEX_AOSP_INCLUDE_DIR}/utils/RefBase.h")
    message(FATAL_ERROR "AOSP headers not found in ${PELLEX_AOSP_INCLUDE_DIR}; install them with: "
                        "apt-get install -y --no-install-recommends ${PELLEX_AOSP_PACKAGES}")
endif()

if(CMAKE_CROSSCOMPILING)
    # The ARM libraries at the version of the host's headers.
    execute_process(COMMAND dpkg-query -W -f=\${Version} android-libutils-dev
                    OUTPUT_VARIABLE pellex_aosp_version RESULT_VARIABLE pellex_query_result)
    if(NOT pellex_query_result EQUAL 0 OR NOT pellex_aosp_version)
        message(FATAL_ERROR "cannot tell the version of android-libutils-dev")
    endif()
    set(PELLEX_AOSP_ROOT "${CMAKE_BINARY_DIR}/aosp-armhf-root")
    execute_process(
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/fetch-armhf-aosp.sh" "${PELLEX_AOSP_ROOT}"
                "${pellex_aosp_version}"
        RESULT_VARIABLE pellex_fetch_result)
    if(NOT pellex_fetch_result EQUAL 0)
        message(FATAL_ERROR "could not unpack the armhf AOSP libraries into ${PELLEX_AOSP_ROOT}")
    endif()
    set(PELLEX_AOSP_LIBRARY_DIR "${PELLEX_AOSP_ROOT}/usr/lib/${PELLEX_ARMHF_TRIPLE}/android")
    # Where the libraries' own dependencies are: libbacktrace loads 7z.so from p7zip.
    set(PELLEX_AOSP_LOAD_PATH
        "${PELLEX_AOSP_LIBRARY_DIR}" "${PELLEX_AOSP_ROOT}/usr/lib/${PELLEX_ARMHF_TRIPLE}"
        "${PELLEX_AOSP_ROOT}/usr/lib/p7zip")
else()
    set(PELLEX_AOSP_LIBRARY_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")
    set(PELLEX_AOSP_LOAD_PATH "")
endif()

foreach(pellex_aosp_name IN ITEMS utils log cutils)
    set(pellex_aosp_file "${PELLEX_AOSP_LIBRARY_DIR}/lib${pellex_aosp_name}.so.0")
    if(NOT EXISTS "${pellex_aosp_file}")
        message(FATAL_ERROR "${pellex_aosp_file} not found; install it with: "
                            "apt-get install -y --no-install-recommends ${PELLEX_AOSP_PACKAGES}")
    endif()
    add_library(aosp::${pellex_aosp_name} SHARED IMPORTED GLOBAL)
    set_target_properties(aosp::${pellex_aosp_name} PROPERTIES
        IMPORTED_LOCATION "${pellex_aosp_file}"
        IMPORTED_SONAME "lib${pellex_aosp_name}.so.0"
        INTERFACE_INCLUDE_DIRECTORIES "${PELLEX_AOSP_INCLUDE_DIR}"
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${PELLEX_AOSP_INCLUDE_DIR}")
endforeach()

if(PELLEX_AOSP_LOAD_PATH)
    # The static linker follows the libraries' own dependencies in the private root,
    # and qemu-arm's loader searches it before the run paths the libraries carry.
    list(TRANSFORM PELLEX_AOSP_LOAD_PATH PREPEND "-Wl,-rpath-link," OUTPUT_VARIABLE pellex_rpath_link)
    set_property(TARGET aosp::utils APPEND PROPERTY INTERFACE_LINK_OPTIONS ${pellex_rpath_link})
    list(JOIN PELLEX_AOSP_LOAD_PATH ":" pellex_load_path)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR "-E" "LD_LIBRARY_PATH=${pellex_load_path}")
endif()
