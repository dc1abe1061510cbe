# Rooms: the program is built in rooms from the bottom up, and every target
# (libraries, programs, tests, benchmark) is a room that sees only its own
# folder and the folders of the rooms below it. The compiler holds it to that:
#
# 1. Each room has an include root of its own, rooms/<target>/ in the build
#    folder: real folders holding one link per header of the room's folder and
#    of the folders of the rooms below it, and nothing else. Folders are never
#    linked whole, so app/ in a root does not bring app/qt/ or app/win32/ along.
#    No target is given the source tree as an include folder.
# 2. The room's own sources are compiled through their links in that root. A
#    quoted include is looked for in the includer's folder first; that folder
#    is the root's copy of the room folder, so "../app/write_log.h" from
#    radio/ lands in the radio room's root, where there is no app/.
# 3. No include may climb with ".." or name an absolute path (the build folder
#    may sit inside the source tree, so enough ".." steps would climb out of
#    any root): cmake/check_includes.cmake fails the build on one, before the
#    rooms compile.
# 4. Every header compiles alone in its room: one generated .cpp per header,
#    holding just its #include, built with the room's root as part of the
#    normal build. So an upward include in a header fails even when no source
#    of its room includes that header.
# 5. Once the whole project is read, every target of MORVEL's folders must be a
#    room (morvel_rooms_finish); a target that is not stops the configuration.
#
# A room's files are picked up by pattern (see the callers), so a new source or
# header joins its room without a change here: the globs are re-checked at each
# build and the roots are made again when a file comes or goes.

set(MORVEL_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)

# The other platform, whose files (*_posix.* on Windows, *_win32.* elsewhere)
# are neither compiled nor visible in any root.
if(WIN32)
  set(MORVEL_OTHER_PLATFORM posix)
else()
  set(MORVEL_OTHER_PLATFORM win32)
endif()

# The files of a room folder matching pattern (such as *.h) that belong to this
# platform, as absolute paths.
function(morvel_room_files out dir pattern)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${pattern})
  list(FILTER files EXCLUDE REGEX "_${MORVEL_OTHER_PLATFORM}(_test)?\\.[a-z]+$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Where a folder's files appear in an include root: the path that includes
# name them by. The tests name their support "support/...", so tests/<x>
# appears as <x>; every other folder as itself.
function(morvel_room_mount dir out)
  string(REGEX REPLACE "^tests/" "" mount "${dir}")
  set(${out} ${mount} PARENT_SCOPE)
endfunction()

# morvel_room(<target> <dir> [BELOW <room>...] [LIBS <library>...])
#
# Makes the existing target <target> a room for the folder <dir> (relative to
# the top of the source tree): links it to the rooms BELOW it (targets made
# rooms before) and to other libraries (LIBS: the system's, Qt, GoogleTest),
# builds its include root and compiles its sources from <dir> through it. A
# library room passes its rooms and libraries on to the rooms above it; a
# program keeps them to itself.
function(morvel_room target dir)
  cmake_parse_arguments(PARSE_ARGV 2 room "" "" "BELOW;LIBS")
  if(room_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "morvel_room(${target}): unexpected ${room_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_link_libraries(${target} ${scope} ${room_BELOW} ${room_LIBS})

  # The folders the room sees: its own and those the rooms below it see.
  set(dirs ${dir})
  foreach(below ${room_BELOW})
    if(TARGET ${below})
      get_target_property(below_dirs ${below} MORVEL_ROOM_DIRS)
    endif()
    if(NOT TARGET ${below} OR NOT below_dirs)
      message(FATAL_ERROR "morvel_room(${target}): ${below} below it is not a room; "
                          "a library that is not one goes after LIBS")
    endif()
    list(APPEND dirs ${below_dirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set_target_properties(${target} PROPERTIES MORVEL_ROOM ${dir} MORVEL_ROOM_DIRS "${dirs}")
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOMS ${target})
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_FOLDERS ${dir})

  # The include root, made afresh: one link per header of each folder seen.
  set(root ${MORVEL_ROOMS_DIR}/${target})
  file(REMOVE_RECURSE ${root})
  foreach(d ${dirs})
    morvel_room_mount(${d} mount)
    file(MAKE_DIRECTORY ${root}/${mount})
    morvel_room_files(headers ${d} *.h)
    foreach(header ${headers})
      cmake_path(GET header FILENAME name)
      file(CREATE_LINK ${header} ${root}/${mount}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${root})

  # The room's sources, compiled through their links in the root. A C or C++
  # source elsewhere in the source tree would compile outside any room.
  morvel_room_mount(${dir} mount)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(room_sources)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH folder)
    cmake_path(GET path FILENAME name)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_sources)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
    if(folder STREQUAL "${CMAKE_SOURCE_DIR}/${dir}" AND name MATCHES "\\.(c|cpp|h)$")
      if(NOT EXISTS ${root}/${mount}/${name})
        file(CREATE_LINK ${path} ${root}/${mount}/${name} SYMBOLIC)
      endif()
      list(APPEND room_sources ${root}/${mount}/${name})
    elseif(name MATCHES "\\.(c|cpp)$" AND in_sources AND NOT in_build)
      message(FATAL_ERROR "morvel_room(${target}): ${source} is not in ${dir}/")
    else()
      list(APPEND room_sources ${source})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${room_sources})

  # Each header of the folder compiled alone, in the first room made from the
  # folder (the one with the fewest rooms below it), with that room's root,
  # rooms, libraries, definitions and options.
  get_property(checked GLOBAL PROPERTY MORVEL_ROOM_HEADERS_CHECKED)
  if(dir IN_LIST checked)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_HEADERS_CHECKED ${dir})
  morvel_room_files(headers ${dir} *.h)
  if(NOT headers)
    return()
  endif()
  set(alone_dir ${MORVEL_ROOMS_DIR}/${target}.headers/${mount})
  set(alone_sources)
  foreach(header ${headers})
    cmake_path(GET header FILENAME name)
    # Written only when it changes, so a new configuration rebuilds nothing.
    file(CONFIGURE OUTPUT ${alone_dir}/${name}.cpp CONTENT "#include \"${mount}/${name}\"\n")
    list(APPEND alone_sources ${alone_dir}/${name}.cpp)
  endforeach()
  add_library(${target}_headers OBJECT ${alone_sources})
  set_target_properties(${target}_headers PROPERTIES MORVEL_ROOM ${dir} AUTOMOC OFF AUTOUIC OFF
                                                     AUTORCC OFF)
  target_include_directories(${target}_headers BEFORE PRIVATE ${root})
  target_link_libraries(${target}_headers PRIVATE ${room_BELOW} ${room_LIBS})
  target_compile_definitions(${target}_headers
                             PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
endfunction()

# Runs once the whole project is read (deferred below): every target in
# MORVEL's folders must be a room, and the include check runs before any room
# compiles.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL morvel_rooms_finish)
function(morvel_rooms_finish)
  morvel_rooms_unguarded(${CMAKE_SOURCE_DIR} unguarded)
  if(unguarded)
    message(FATAL_ERROR "Not a room (make each one with morvel_room, cmake/rooms.cmake): ${unguarded}")
  endif()

  # The include check reads every file of every room folder, again whenever
  # one of them changes.
  get_property(folders GLOBAL PROPERTY MORVEL_ROOM_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  set(files)
  foreach(dir ${folders})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.c
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.in)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(list_file ${MORVEL_ROOMS_DIR}/checked-files.txt)
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n")
  set(stamp ${MORVEL_ROOMS_DIR}/includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMORVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DMORVEL_FILE_LIST=${list_file}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that no include climbs out of its room"
    VERBATIM)
  add_custom_target(morvel_include_check DEPENDS ${stamp})
  get_property(rooms GLOBAL PROPERTY MORVEL_ROOMS)
  foreach(room ${rooms})
    add_dependencies(${room} morvel_include_check)
    if(TARGET ${room}_headers)
      add_dependencies(${room}_headers morvel_include_check)
    endif()
  endforeach()
endfunction()

# The targets under dir (in MORVEL's own folders) that compile code and are
# not rooms.
function(morvel_rooms_unguarded dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(room ${target} MORVEL_ROOM)
      if(NOT room)
        list(APPEND found ${target})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${sub}" NORMALIZE inside)
    if(inside)
      morvel_rooms_unguarded(${sub} sub_found)
      list(APPEND found ${sub_found})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
