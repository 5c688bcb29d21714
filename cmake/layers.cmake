# The portable layers of the program, declared once for the native and the
# web build (DEMO_ROOT is the source tree's root):
#   vgademo_platform  the emulated VGA: the five platform operations, the
#                     adapter, its virtual and real-time clocks
#   vgademo_gfx       the graphics library (bitmaps, blits, palettes, PCX)
#                     with the spine's video and random-number modules
#   vgademo_scenes    the three scenes and the entry that plays them
#   vgademo_run       the run layer: the session and the display registry
# demo_logic stands for the first three together.
file(GLOB VGADEMO_PLATFORM_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/platform/*.cpp)
file(GLOB VGADEMO_GFX_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/gfx/*.cpp ${DEMO_ROOT}/demo/*.cpp)
list(FILTER VGADEMO_GFX_SOURCES EXCLUDE REGEX "/demo_main\\.cpp$")
file(GLOB_RECURSE VGADEMO_SCENE_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/scenes/*.cpp)
file(GLOB VGADEMO_RUN_SOURCES CONFIGURE_DEPENDS ${DEMO_ROOT}/run/*.cpp)
# The run layer's few system calls (AtomicFile's create, sync and rename)
# live in run/os/, one file per system.
list(APPEND VGADEMO_RUN_SOURCES ${DEMO_ROOT}/run/os/atomic_file_posix.cpp)

add_library(vgademo_platform STATIC ${VGADEMO_PLATFORM_SOURCES})
target_include_directories(vgademo_platform PUBLIC ${DEMO_ROOT})

add_library(vgademo_gfx STATIC ${VGADEMO_GFX_SOURCES})
target_link_libraries(vgademo_gfx PUBLIC vgademo_platform)

add_library(vgademo_scenes STATIC ${VGADEMO_SCENE_SOURCES} ${DEMO_ROOT}/demo/demo_main.cpp)
target_link_libraries(vgademo_scenes PUBLIC vgademo_gfx)

add_library(demo_logic INTERFACE)
target_link_libraries(demo_logic INTERFACE vgademo_scenes)

add_library(vgademo_run STATIC ${VGADEMO_RUN_SOURCES})
target_link_libraries(vgademo_run PUBLIC demo_logic)
if(NOT EMSCRIPTEN)
  find_package(Threads REQUIRED)
  target_link_libraries(vgademo_run PUBLIC Threads::Threads)
endif()
