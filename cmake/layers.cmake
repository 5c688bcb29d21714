# The portable layers of the program, declared once for the native and the
# web build (DEMO_ROOT is the source tree's root), one folder a target, each
# linking only the ones below it:
#   vgademo_platform  platform/: the emulated VGA: the five platform
#                     operations, the adapter, its virtual and real-time clocks
#   vgademo_core      core/: the services everything above stands on: the
#                     image record, video start/stop and frame operations,
#                     real arithmetic, the 4.3BSD random numbers
#   vgademo_gfx       gfx/: the graphics library (blits, palettes, PCX)
#   vgademo_scenes    scenes/: the three scenes
#   vgademo_demo      demo/: the spine: the entry that plays the scenes in
#                     order, and the timeline
#   vgademo_run       run/: the session, the command runner and the display
#                     registry
# demo_logic stands for the first five together (VGADEMO_LOGIC_LAYERS).
file(GLOB VGADEMO_PLATFORM_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/platform/*.cpp)
file(GLOB VGADEMO_CORE_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/core/*.cpp)
file(GLOB VGADEMO_GFX_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/gfx/*.cpp)
file(GLOB_RECURSE VGADEMO_SCENE_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/scenes/*.cpp)
file(GLOB VGADEMO_DEMO_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/demo/*.cpp)
file(GLOB VGADEMO_RUN_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/run/*.cpp)
# The run layer's few system calls live in run/os/: AtomicFile's create,
# sync and rename, one file per system;
# the demo thread, the terminal, the clocks and the wake-up descriptor in
# one file for all.
list(APPEND VGADEMO_RUN_SOURCES ${DEMO_ROOT}/run/os/system_os.cpp)
if(WIN32)
  list(APPEND VGADEMO_RUN_SOURCES ${DEMO_ROOT}/run/os/atomic_file_windows.cpp)
else()
  list(APPEND VGADEMO_RUN_SOURCES ${DEMO_ROOT}/run/os/atomic_file_posix.cpp)
endif()

# The making of the data files (datamaker/), portable: the native tools and
# the page's module take their sources from this one list.
file(GLOB VGADEMO_DATAMAKER_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/datamaker/*.cpp)

set(VGADEMO_LOGIC_LAYERS vgademo_platform vgademo_core vgademo_gfx vgademo_scenes vgademo_demo)

add_library(vgademo_platform STATIC ${VGADEMO_PLATFORM_SOURCES})
target_include_directories(vgademo_platform PUBLIC ${DEMO_ROOT})

add_library(vgademo_core STATIC ${VGADEMO_CORE_SOURCES})
target_link_libraries(vgademo_core PUBLIC vgademo_platform)

add_library(vgademo_gfx STATIC ${VGADEMO_GFX_SOURCES})
target_link_libraries(vgademo_gfx PUBLIC vgademo_core)

add_library(vgademo_scenes STATIC ${VGADEMO_SCENE_SOURCES})
target_link_libraries(vgademo_scenes PUBLIC vgademo_gfx)

add_library(vgademo_demo STATIC ${VGADEMO_DEMO_SOURCES})
target_link_libraries(vgademo_demo PUBLIC vgademo_scenes)

add_library(demo_logic INTERFACE)
target_link_libraries(demo_logic INTERFACE vgademo_demo)

add_library(vgademo_run STATIC ${VGADEMO_RUN_SOURCES})
target_link_libraries(vgademo_run PUBLIC demo_logic)
# The command runner reads and writes JSON with nlohmann's header-only
# library (Debian's nlohmann-json3-dev). The build host's copy serves every
# target (the native build, the cross and Windows builds, emscripten) through
# a folder of its own, so that no target sees the host's other headers.
find_path(VGADEMO_JSON_INCLUDE nlohmann/json.hpp HINTS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VGADEMO_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps.sh build)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json_include)
file(CREATE_LINK ${VGADEMO_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/json_include/nlohmann SYMBOLIC)
target_include_directories(vgademo_run SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/json_include)
if(NOT EMSCRIPTEN)
  find_package(Threads REQUIRED)
  target_link_libraries(vgademo_run PUBLIC Threads::Threads)
endif()
