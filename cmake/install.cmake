# What `cmake --install` puts where, and the Debian package made from it.
#
# Linux (prefix /usr/local by default, /usr in the package):
#   bin/morvel, bin/morvel-cli
#   share/applications/morvel.desktop          (when the window is built)
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/morvel.{svg,png}
#   share/doc/morvel/README.md and the screenshots it shows
# Windows (the folder that scripts/package.sh zips):
#   morvel.exe (when a window program is built), morvel-cli.exe
#   README.txt (the README with CRLF line ends)
#
# The programs are the executables whose file is named morvel or morvel-cli,
# whichever directory defines them, so a window program added later (the Qt one
# here, a Win32 one on Windows) is installed and packaged without a change here.
# morvel-programs.txt in the build folder lists their file names; the target
# morvel_programs builds just them.

include(GNUInstallDirs)

function(morvel_collect_programs dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(name ${t} OUTPUT_NAME)
    if(NOT name)
      set(name ${t})
    endif()
    if(name STREQUAL "morvel" OR name STREQUAL "morvel-cli")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    morvel_collect_programs(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

morvel_collect_programs(${CMAKE_CURRENT_SOURCE_DIR} MORVEL_PROGRAMS)
set(MORVEL_HAVE_WINDOW_PROGRAM OFF)
set(morvel_program_list "")
foreach(t ${MORVEL_PROGRAMS})
  string(APPEND morvel_program_list "$<TARGET_FILE_NAME:${t}>\n")
  get_target_property(name ${t} OUTPUT_NAME)
  if(t STREQUAL "morvel" OR name STREQUAL "morvel")
    set(MORVEL_HAVE_WINDOW_PROGRAM ON)
  endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/morvel-programs.txt CONTENT "${morvel_program_list}")
add_custom_target(morvel_programs)
if(MORVEL_PROGRAMS)
  add_dependencies(morvel_programs ${MORVEL_PROGRAMS})
endif()

set(MORVEL_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

if(WIN32)
  install(TARGETS ${MORVEL_PROGRAMS} RUNTIME DESTINATION .)
  # Notepad and friends: the README as text with CRLF line ends.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/README.md morvel_readme)
  string(REPLACE "\r\n" "\n" morvel_readme "${morvel_readme}")
  string(REPLACE "\n" "\r\n" morvel_readme "${morvel_readme}")
  file(WRITE ${CMAKE_BINARY_DIR}/README.txt "${morvel_readme}")
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  return()
endif()

install(TARGETS ${MORVEL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(MORVEL_HAVE_WINDOW_PROGRAM)
  install(FILES ${MORVEL_PACKAGING_DIR}/morvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${MORVEL_PACKAGING_DIR}/icons/morvel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES ${MORVEL_PACKAGING_DIR}/icons/morvel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME morvel.png)
  endforeach()
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB morvel_screenshots ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png)
if(morvel_screenshots)
  install(FILES ${morvel_screenshots} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

# The Debian package (scripts/package.sh runs cpack in the build folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MORVEL developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes DSP firmware into ZR-484 series transceivers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "MORVEL writes a DSP firmware image into a ZR-484 series transceiver over a\n"
    "serial port, normally the radio's USB interface cable. It comes as a window\n"
    "(morvel) and as a command line (morvel-cli) with a simulated radio.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link (Qt 6, the C++ runtime) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(MORVEL_HAVE_WINDOW_PROGRAM)
  # Qt loads its display back-ends as plugins, which dpkg-shlibdeps cannot see;
  # the window's message boxes carry Japanese captions.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
endif()
include(CPack)
