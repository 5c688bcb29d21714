# The Windows program (a cross build with cmake/toolchains/mingw-w64-x86_64.cmake):
# vgademo.exe is a GUI-subsystem program, so that a double-click opens no
# console (host/windows/ attaches to the console it was started from, for
# --help, errors and the credit line), with a manifest (per-monitor DPI
# aware: Windows does not stretch and blur the picture), the version
# information and, when DEMO_WINDOWS_ICON names an .ico file, the icon
# (packaging/build-windows.sh makes one from the demo's frame 2900).
enable_language(RC)
set(DEMO_WINDOWS_ICON "" CACHE FILEPATH "The .ico file for vgademo.exe (none: no icon)")
set(VGADEMO_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(VGADEMO_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(VGADEMO_RC_MANIFEST ${CMAKE_BINARY_DIR}/windows/vgademo.manifest)
if(DEMO_WINDOWS_ICON)
  set(VGADEMO_RC_ICON_LINE "1 ICON \"${DEMO_WINDOWS_ICON}\"")
else()
  set(VGADEMO_RC_ICON_LINE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vgademo.manifest ${VGADEMO_RC_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vgademo.rc.in ${CMAKE_BINARY_DIR}/windows/vgademo.rc @ONLY)
target_sources(vgademo PRIVATE ${CMAKE_BINARY_DIR}/windows/vgademo.rc)
set_target_properties(vgademo PROPERTIES WIN32_EXECUTABLE ON)
