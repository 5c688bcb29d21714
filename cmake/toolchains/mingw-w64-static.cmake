# Read at the end of project() in a build with mingw-w64-x86_64.cmake:
# static archives only, never a DLL's import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
