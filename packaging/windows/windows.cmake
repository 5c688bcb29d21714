# The Windows programs (a cross build with cmake/toolchains/mingw-w64-x86_64.cmake).
# vgademo.exe is a GUI-subsystem program, so that a double-click opens no
# console (host/windows/console.cpp attaches to the console it was started
# from, for --help, errors and the credit line, and shows a failed run's
# error in a message box when there is none); vgademo.com is its console
# companion (host/windows/console_companion.cpp), as mpv.com is mpv's.
# Every program gets a manifest (per-monitor DPI aware: Windows does not
# stretch and blur the picture; UTF-8 as its code page; long paths), the
# version information and, when DEMO_WINDOWS_ICON names an .ico file, the
# icon (packaging/build-windows.sh makes one from the demo's frame 2900).
enable_language(RC)
set(DEMO_WINDOWS_ICON "" CACHE FILEPATH "The .ico file of the Windows programs (none: no icon)")
set(VGADEMO_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(VGADEMO_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
if(DEMO_WINDOWS_ICON)
  set(VGADEMO_RC_ICON_LINE "1 ICON \"${DEMO_WINDOWS_ICON}\"")
else()
  set(VGADEMO_RC_ICON_LINE "")
endif()

# vgademo_windows_resources(TARGET FILE_NAME DESCRIPTION): the manifest, the
# icon and the version information of one program.
function(vgademo_windows_resources target file_name description)
  set(VGADEMO_RC_FILE_NAME ${file_name})
  set(VGADEMO_RC_DESCRIPTION ${description})
  get_filename_component(VGADEMO_RC_INTERNAL_NAME ${file_name} NAME_WE)
  set(VGADEMO_RC_MANIFEST ${CMAKE_BINARY_DIR}/windows/${file_name}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/vgademo.manifest ${VGADEMO_RC_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/vgademo.rc.in
                 ${CMAKE_BINARY_DIR}/windows/${file_name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/${file_name}.rc)
  # The linker's map names every archive linked in: packaging/build-windows.sh
  # requires a licence file for each.
  target_link_options(${target} PRIVATE "-Wl,-Map,${CMAKE_BINARY_DIR}/windows/${file_name}.map")
endfunction()

vgademo_windows_resources(vgademo vgademo.exe "vgademo: a real-time VGA demo")
set_target_properties(vgademo PROPERTIES WIN32_EXECUTABLE ON)

add_executable(vgademo_com ${CMAKE_SOURCE_DIR}/host/windows/console_companion.cpp)
set_target_properties(vgademo_com PROPERTIES OUTPUT_NAME vgademo SUFFIX .com
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
vgademo_windows_resources(vgademo_com vgademo.com "vgademo in a console: runs vgademo.exe and waits for it")
