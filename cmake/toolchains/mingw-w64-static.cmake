# Read at the end of project() in a build with mingw-w64-x86_64.cmake:
# static archives only, never a DLL's import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# A header-only library is the same for every target: Debian's
# nlohmann-json3-dev (for --state) from a copy of its own folder, since
# /usr/include itself holds the Linux system's headers.
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT TARGET nlohmann_json::nlohmann_json)
  file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/header-only)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/header-only)
endif()
