# Cross build for 32-bit ARM (hard-float Linux userland) with the Debian cross
# toolchain. Every test binary runs under qemu-arm: ctest and the GoogleTest
# discovery both go through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PELLEX_ARMHF_TRIPLE arm-linux-gnueabihf)
set(PELLEX_ARMHF_SYSROOT /usr/${PELLEX_ARMHF_TRIPLE})
set(PELLEX_ARMHF_PACKAGES "g++-arm-linux-gnueabihf qemu-user libc6-dev-armhf-cross")

set(CMAKE_C_COMPILER ${PELLEX_ARMHF_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PELLEX_ARMHF_TRIPLE}-g++)

# Libraries, headers and packages come from the target's tree only; programs
# (javac, python3, the binutils) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH ${PELLEX_ARMHF_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L points qemu-arm at the target's dynamic loader and shared libraries.
find_program(PELLEX_QEMU_ARM qemu-arm)
if(NOT PELLEX_QEMU_ARM)
    message(WARNING "qemu-arm not found, so the ARM tests cannot run; install it with: "
                    "apt-get install -y --no-install-recommends ${PELLEX_ARMHF_PACKAGES}")
    set(PELLEX_QEMU_ARM qemu-arm)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${PELLEX_QEMU_ARM};-L;${PELLEX_ARMHF_SYSROOT}")
