# Installing and packaging, included at the end of the top-level
# CMakeLists.txt. `cmake --install` lays out, under the prefix:
#   bin/vgademo, bin/vgademo-picture, bin/vgademo-make
#   share/vgademo/                      the three data files
#   share/applications/vgademo.desktop  the menu entry (plays in a window)
#   share/icons/hicolor/NxN/apps/vgademo.png
#   share/metainfo/vgademo.metainfo.xml
#   share/man/man6/vgademo.6.gz, vgademo-picture.6.gz, vgademo-make.6.gz
#   share/doc/vgademo/                  README.md, copyright, changelog.gz
# and `cpack -G DEB` in the build directory makes vgademo_VERSION_ARCH.deb.

set(VGADEMO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VGADEMO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(VGADEMO_MAINTAINER "vgademo maintainers <maintainers@vgademo.invalid>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

# The latest changelog entry is the packaged version.
file(STRINGS ${VGADEMO_PACKAGING_DIR}/changelog VGADEMO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VGADEMO_CHANGELOG_TOP MATCHES "^vgademo \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog does not start with version ${PROJECT_VERSION}: "
                  "add an entry before packaging")
endif()

find_program(VGADEMO_GZIP gzip REQUIRED)

# Manual pages and the changelog, compressed as Debian wants them: best
# compression, no name or time stamp inside (reproducible).
configure_file(${VGADEMO_PACKAGING_DIR}/vgademo.6.in ${VGADEMO_PACKAGING_OUT}/vgademo.6 @ONLY)
configure_file(${VGADEMO_PACKAGING_DIR}/vgademo-picture.6.in
               ${VGADEMO_PACKAGING_OUT}/vgademo-picture.6 @ONLY)
configure_file(${VGADEMO_PACKAGING_DIR}/vgademo-make.6.in
               ${VGADEMO_PACKAGING_OUT}/vgademo-make.6 @ONLY)
configure_file(${VGADEMO_PACKAGING_DIR}/changelog ${VGADEMO_PACKAGING_OUT}/changelog COPYONLY)
configure_file(${VGADEMO_PACKAGING_DIR}/vgademo.metainfo.xml.in
               ${VGADEMO_PACKAGING_OUT}/vgademo.metainfo.xml @ONLY)
set(VGADEMO_GZIPPED)
foreach(name vgademo.6 vgademo-picture.6 vgademo-make.6 changelog)
  add_custom_command(OUTPUT ${VGADEMO_PACKAGING_OUT}/${name}.gz
    COMMAND ${VGADEMO_GZIP} -9 -n -k -f ${name}
    DEPENDS ${VGADEMO_PACKAGING_OUT}/${name}
    WORKING_DIRECTORY ${VGADEMO_PACKAGING_OUT} VERBATIM)
  list(APPEND VGADEMO_GZIPPED ${VGADEMO_PACKAGING_OUT}/${name}.gz)
endforeach()

# The icons: the demo's own frame 2900 (the swarm's double heart), cut to a
# square by tools/make_icons at each size of the icon theme. A cross build
# (scripts/checks/20-cross.sh) makes none: it is not packaged.
set(VGADEMO_ICON_FILES)
if(NOT CMAKE_CROSSCOMPILING)
  set(VGADEMO_ICON_FRAME 2900)
  set(VGADEMO_ICON_FRAME_FILE ${VGADEMO_PACKAGING_OUT}/icon-frame/frame-02900.png)
  set(VGADEMO_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(VGADEMO_ICONS_OUT ${VGADEMO_PACKAGING_OUT}/icons)
  set(VGADEMO_ICON_FILES)
  foreach(size ${VGADEMO_ICON_SIZES})
    list(APPEND VGADEMO_ICON_FILES ${VGADEMO_ICONS_OUT}/${size}x${size}/apps/vgademo.png)
  endforeach()
  add_custom_command(OUTPUT ${VGADEMO_ICON_FILES}
    # (the run's credit line on standard output stays out of the build log)
    COMMAND sh -c "exec \"$0\" \"$@\" >/dev/null"
            $<TARGET_FILE:vgademo> --data ${CMAKE_SOURCE_DIR}/data
            --frames ${VGADEMO_PACKAGING_OUT}/icon-frame --only ${VGADEMO_ICON_FRAME}
    COMMAND make_icons ${VGADEMO_ICON_FRAME_FILE} ${VGADEMO_ICONS_OUT} ${VGADEMO_ICON_SIZES}
    DEPENDS vgademo make_icons ${CMAKE_SOURCE_DIR}/data/plavik.dat
    COMMENT "Making the icons from frame ${VGADEMO_ICON_FRAME}" VERBATIM)
endif()
add_custom_target(vgademo_install_files ALL DEPENDS ${VGADEMO_GZIPPED} ${VGADEMO_ICON_FILES})

install(TARGETS vgademo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/plavik.dat ${CMAKE_SOURCE_DIR}/data/kelvine.dat
              ${CMAKE_SOURCE_DIR}/data/qurak.bmp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vgademo)
install(FILES ${VGADEMO_PACKAGING_DIR}/vgademo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(NOT CMAKE_CROSSCOMPILING)
  install(DIRECTORY ${VGADEMO_ICONS_OUT}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
install(FILES ${VGADEMO_PACKAGING_OUT}/vgademo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VGADEMO_PACKAGING_OUT}/vgademo.6.gz ${VGADEMO_PACKAGING_OUT}/vgademo-picture.6.gz
              ${VGADEMO_PACKAGING_OUT}/vgademo-make.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${VGADEMO_PACKAGING_DIR}/copyright
              ${VGADEMO_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies are computed by dpkg-shlibdeps from
# the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vgademo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VGADEMO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "real-time VGA demo: particle swarm, glowing cloud and lenses")
set(CPACK_PACKAGE_DESCRIPTION
    "A short real-time demo in the VGA mode 13h: three full-screen scenes in
320 x 200 pixels with 256 colours, paced by the vertical retrace at
70.086 Hz. A swarm of glowing particles with blue trails writes a word and
draws a star and a heart, a cloud of depth-sized glows turns in 3D, and
sixteen magnifying lenses drift over a picture.
.
The demo plays in a window or fullscreen, sharp and at 4:3 as on a VGA
monitor; it can also run headless, write its frames as PNG pictures or
record itself as a video. vgademo-picture turns any PNG or JPEG picture
into the picture of the lens scene; vgademo-make makes a data folder of
one's own words, silhouettes, 3D model and picture.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VGADEMO_MAINTAINER}")
# Section games would want the programs in /usr/games, out of most PATHs;
# the demo is real-time graphics.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
