# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads:
# g++-mingw-w64-x86-64-posix), linked statically. The libraries that Debian
# has no mingw package for come from scripts/windows-deps.sh, which prints
# the folder to pass as DEMO_WINDOWS_PREFIX:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DDEMO_WINDOWS_PREFIX=$(scripts/windows-deps.sh --print-prefix)
# Test programs run through wine when it is there (WINEDEBUG=-all, a UTF-8
# locale).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DEMO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DEMO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DEMO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DEMO_MINGW_TRIPLET}-windres)

# The folder with the libraries built by scripts/windows-deps.sh; try_compile
# projects inherit it.
set(DEMO_WINDOWS_PREFIX "" CACHE PATH "Prefix of the static Windows libraries (scripts/windows-deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEMO_WINDOWS_PREFIX)

# Libraries and headers of the target only: the mingw root and that prefix.
set(CMAKE_FIND_ROOT_PATH /usr/${DEMO_MINGW_TRIPLET} ${DEMO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the .exe then needs only Windows' own DLLs. CMake's
# Windows platform files set the suffixes after this file (import libraries
# first), so the choice is made again once the project has started.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake)

# pkg-config sees the prefix and the mingw root's .pc files alone, never the
# machine's own Linux ones; --static for the libraries' private dependencies.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "${DEMO_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${DEMO_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "pkg-config's extra arguments" FORCE)

# No libgcc, libstdc++ or winpthread DLL beside the programs; no link time
# in the PE header, so that one commit gives the same .exe bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

find_program(DEMO_WINE wine)
if(DEMO_WINE)
  # A UTF-8 locale of its own: wine maps file names through the locale it
  # starts in, whatever the caller's.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all LC_ALL=C.UTF-8 ${DEMO_WINE})
endif()
