# The JDK's jni.h serves every build, the 32-bit ARM cross build included: the
# library needs only the header. The JVM itself is found for the host JNI test.
set(PELLEX_JAVA_HOME "" CACHE PATH "JDK to take jni.h (and, on the host, libjvm) from")
if(NOT PELLEX_JAVA_HOME)
    if(DEFINED ENV{JAVA_HOME} AND EXISTS "$ENV{JAVA_HOME}/include/jni.h")
        set(PELLEX_JAVA_HOME "$ENV{JAVA_HOME}")
    else()
        find_program(PELLEX_JAVAC javac REQUIRED)
        get_filename_component(_javac "${PELLEX_JAVAC}" REALPATH)
        get_filename_component(_bin "${_javac}" DIRECTORY)
        get_filename_component(PELLEX_JAVA_HOME "${_bin}" DIRECTORY)
    endif()
endif()
if(NOT EXISTS "${PELLEX_JAVA_HOME}/include/jni.h")
    message(FATAL_ERROR "jni.h not found under ${PELLEX_JAVA_HOME}; set PELLEX_JAVA_HOME to a JDK")
endif()
add_library(pellex_jni_headers INTERFACE)
target_include_directories(pellex_jni_headers SYSTEM INTERFACE
    "${PELLEX_JAVA_HOME}/include" "${PELLEX_JAVA_HOME}/include/linux")
