# Shared part of the Debian cross toolchains: set DEMO_CROSS_TRIPLET (the
# compiler prefix), DEMO_CROSS_MULTIARCH (the multiarch folder of the -dev
# packages), DEMO_CROSS_PROCESSOR and DEMO_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DEMO_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${DEMO_CROSS_MULTIARCH})
set(CMAKE_C_COMPILER ${DEMO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DEMO_CROSS_TRIPLET}-g++)

# The target's pkg-config (Debian's pkgconf:<arch>), by full path: the host's
# would hand the host's SDL2 and FFmpeg include folders to the cross build.
find_program(DEMO_CROSS_PKG_CONFIG ${DEMO_CROSS_TRIPLET}-pkg-config)
if(NOT DEMO_CROSS_PKG_CONFIG)
  message(FATAL_ERROR "vgademo: ${DEMO_CROSS_TRIPLET}-pkg-config not found "
                      "(scripts/install-deps.sh cross installs it)")
endif()
set(PKG_CONFIG_EXECUTABLE ${DEMO_CROSS_PKG_CONFIG} CACHE FILEPATH "pkg-config of the target" FORCE)

# Libraries and headers of the target only: the multiarch folders under /usr
# and the cross compiler's own root; programs (pkg-config, qemu) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DEMO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Test programs run through qemu-user with the cross toolchain's library root.
if(DEMO_CROSS_QEMU)
  find_program(DEMO_CROSS_QEMU_PATH ${DEMO_CROSS_QEMU})
  if(DEMO_CROSS_QEMU_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DEMO_CROSS_QEMU_PATH} -L /usr/${DEMO_CROSS_TRIPLET})
  endif()
endif()
