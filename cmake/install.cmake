# What `cmake --install` puts where; scripts/package.sh makes the packages from it.
#
# Linux (prefix /usr/local by default, /usr in the packages), in two
# components, one Debian package each:
#   morvel-cli  bin/morvel-cli, share/man/man1/morvel-cli.1,
#               share/doc/morvel-cli/{copyright,README.md} and the pages and
#               pictures of docs/ that the README links to, and the udev rule
#               for the cable, lib/udev/rules.d/70-morvel.rules (under the
#               prefix: /usr/lib/udev/rules.d in the package)
#   morvel      bin/morvel, share/man/man1/morvel.1, share/doc/morvel/copyright,
#               share/applications/morvel.desktop, share/mime/packages/morvel.xml,
#               share/icons/hicolor/{scalable,48x48,256x256}/apps/morvel.{svg,png}
#               (when the window is built)
# The copyright files are the licence in Debian's machine-readable form.
# Windows (the folder that scripts/package.sh zips):
#   morvel.exe (when a window program is built), morvel-cli.exe,
#   README.txt (for Windows users) and LICENSE.txt (the licence and the notices
#   of the runtime linked into the programs), both UTF-8 with a byte-order mark
#   and CRLF line ends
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
  # Notepad, also on older Windows: UTF-8 with a byte-order mark and CRLF line ends.
  function(morvel_windows_text out)
    set(text "")
    foreach(in ${ARGN})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
      file(READ ${in} part)
      string(APPEND text "${part}")
    endforeach()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    string(ASCII 239 187 191 bom)
    file(WRITE ${out} "${bom}${text}")
  endfunction()
  morvel_windows_text(${CMAKE_BINARY_DIR}/README.txt ${MORVEL_PACKAGING_DIR}/windows/README.txt)
  # The licence, and the notices of the runtime that the static programs carry
  # inside (the MinGW-w64 runtime with winpthreads, the GCC runtime), taken
  # from the copyright files of the installed cross-compiler's packages.
  set(MORVEL_WINDOWS_RUNTIME_NOTICES
      /usr/share/doc/mingw-w64-common/copyright /usr/share/doc/gcc-mingw-w64-base/copyright
      CACHE STRING "Copyright files of the MinGW-w64 runtime and of the GCC runtime, in this order")
  set(notices ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${MORVEL_PACKAGING_DIR}/windows/notices-mingw-w64.txt)
  list(GET MORVEL_WINDOWS_RUNTIME_NOTICES 0 mingw_notices)
  list(GET MORVEL_WINDOWS_RUNTIME_NOTICES 1 gcc_notices)
  foreach(f ${mingw_notices} ${gcc_notices})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "${f} is missing: the Windows programs' licence notices come from it "
                          "(MORVEL_WINDOWS_RUNTIME_NOTICES names the files)")
    endif()
  endforeach()
  morvel_windows_text(${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
                      ${MORVEL_PACKAGING_DIR}/windows/notices-mingw-w64.txt ${mingw_notices}
                      ${MORVEL_PACKAGING_DIR}/windows/notices-gcc.txt ${gcc_notices})
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  return()
endif()

# Two components, one Debian package each (scripts/package.sh):
#   morvel-cli  the command line, its manual page, the README and its pictures
#   morvel      the window, its manual page, the desktop entry and the icons
# Each has its documentation folder with the copyright file (the licence in
# Debian's machine-readable form).
# Each program goes into the component of its name.
foreach(t ${MORVEL_PROGRAMS})
  get_target_property(name ${t} OUTPUT_NAME)
  if(NOT name)
    set(name ${t})
  endif()
  install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${name})
endforeach()
install(FILES ${MORVEL_PACKAGING_DIR}/man/morvel-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT morvel-cli)
set(cli_docdir ${CMAKE_INSTALL_DATADIR}/doc/morvel-cli)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${MORVEL_PACKAGING_DIR}/debian/copyright
        DESTINATION ${cli_docdir} COMPONENT morvel-cli)
# udev reads its packaged rules from lib/udev/rules.d of /usr (never
# CMAKE_INSTALL_LIBDIR, which may be a multiarch folder).
install(FILES ${MORVEL_PACKAGING_DIR}/udev/70-morvel.rules DESTINATION lib/udev/rules.d
        COMPONENT morvel-cli)
# The pages and pictures the README links to.
file(GLOB morvel_docs ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png)
if(morvel_docs)
  install(FILES ${morvel_docs} DESTINATION ${cli_docdir}/docs COMPONENT morvel-cli)
endif()

if(MORVEL_HAVE_WINDOW_PROGRAM)
  install(FILES ${MORVEL_PACKAGING_DIR}/man/morvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT morvel)
  install(FILES ${MORVEL_PACKAGING_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvel COMPONENT morvel)
  install(FILES ${MORVEL_PACKAGING_DIR}/morvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT morvel)
  # The firmware images' type, which the desktop entry claims (the package's
  # trigger of shared-mime-info rebuilds the database).
  install(FILES ${MORVEL_PACKAGING_DIR}/mime/morvel.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT morvel)
  install(FILES ${MORVEL_PACKAGING_DIR}/icons/morvel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT morvel)
  foreach(size 48 256)
    install(FILES ${MORVEL_PACKAGING_DIR}/icons/morvel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME morvel.png
            COMPONENT morvel)
  endforeach()
endif()
