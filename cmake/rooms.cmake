# Rooms: the program is built in rooms from the bottom up, and every target
# (libraries, programs, tests, benchmark) is a room that sees only its own
# folder and the folders of the rooms below it. The table below is the one
# list of them; the build holds each room to it by what the compiler and the
# linker actually did, not by what the sources look like:
#
# 1. The table. MORVEL_ROOMS names every target of MORVEL's folders, its
#    folder and the rooms it stands on. morvel_room() takes a room's folder
#    and the rooms below it from there only; once the whole project is read,
#    a compiling target that is not in the table (or one of the two kinds of
#    target this file makes itself, below) stops the configuration, and so
#    does a room linked to a room of the project that is not below it, or
#    a target with Qt's code generators (AUTOMOC, AUTOUIC, AUTORCC) that does
#    not link Qt.
# 2. Each room has an include root of its own, rooms/<target>/ in the build
#    folder: real folders holding one link per header of the room's folder and
#    of the folders of the rooms below it, and nothing else. Folders are never
#    linked whole, so app/ in a root does not bring app/qt/ or app/win32/ along.
#    No target is given the source tree as an include folder.
# 3. The room's own sources (every C and C++ file, whatever its ending) are
#    compiled through their links in that root. A quoted include is looked for
#    in the includer's folder first; that folder is the root's copy of the room
#    folder, so "../app/write_log.h" from radio/ lands in the radio room's
#    root, where there is no app/. A C or C++ file of the source tree outside
#    the room's folder is refused.
# 4. What each object read: every compile of a room runs through
#    cmake/room-compile.pl, which reads the compiler's own list of the files it
#    read (the dependency file of -MD, which Ninja then keeps in its deps log)
#    and fails the compile when one of them is a file of the project outside
#    the room's folders, however it was reached (a macro naming the path, a
#    continued line, a comment before the #include, a climb out of the build
#    folder, an include folder added by hand). Files of the build folder count
#    only under the room's own include folders.
# 5. What each library links: before a program links, cmake/check-links.pl
#    reads the symbols of the library rooms it links (nm; in a whole build, of
#    every library room) and fails the build when one of them uses a function
#    or object defined in a room of the project that is not below it (declared
#    by hand, without its header, and resolved only because a program links
#    both).
# 6. Every header compiles alone in its room: one generated .cpp per header,
#    holding just its #include, built with the room's root as part of the
#    normal build (MORVEL_CHECK_HEADERS, on by default; the presets turn it off
#    in the extra builds of a platform). So an upward include in a header fails
#    even when no source of its room includes that header.
# 7. Early and plain: cmake/check_includes.cmake fails the build on an include
#    line that climbs with ".." or names an absolute path, before any room
#    compiles (4 catches every other way of writing one).
#
# A room's files are picked up by pattern (see the callers), so a new source or
# header joins its room without a change here: the globs are re-checked at each
# build and the roots are made again when a file comes or goes. A new target
# needs a line in the table.

# The rooms: target, folder, the rooms below it. A room below that a platform
# does not build (the simulated radio on Windows) is left out there.
set(MORVEL_ROOMS
    "morvel_base              base"
    "morvel_serial            serial          morvel_base"
    "morvel_files             files           morvel_base"
    "morvel_radio             radio           morvel_serial"
    "morvel_app               app             morvel_radio morvel_files"
    "morvel_gui               app/qt          morvel_app"
    "morvel                   app/qt          morvel_gui"
    "morvel_win32             app/win32       morvel_app"
    "morvel                   app/win32       morvel_win32"
    "morvel_simradio          tools           morvel_serial"
    "morvel_cli_parts         cli             morvel_app"
    "morvel-cli               cli             morvel_cli_parts morvel_simradio"
    "morvel_bench             bench           morvel_simradio morvel_app"
    "morvel_test_support      tests/support   morvel_app morvel_simradio"
    "morvel_core_tests        tests/core      morvel_test_support morvel_cli_parts"
    "morvel_qt_tests          tests/qt        morvel_gui morvel_test_support"
    "instance_probe           tests/windows   morvel_app"
    "driver_probe             tests/windows   morvel_app"
    "window_win32_test        tests/windows   morvel_win32 morvel_test_support"
    "window_look_win32_test   tests/windows   morvel_win32 morvel_test_support")

set(MORVEL_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)
option(MORVEL_CHECK_HEADERS "Compile every header of each room folder alone, in its room" ON)

# Files that are C or C++ (sources and headers), by their ending.
set(MORVEL_CODE_FILE "\\.([cChH]|cc|cp|cpp|cxx|c\\+\\+|CPP|hh|hpp|hxx|h\\+\\+|inl|ipp|tcc|tpp)$")
set(MORVEL_HEADER_PATTERNS *.h *.hh *.hpp *.hxx *.inl *.ipp *.tcc *.tpp)

# Every compile of a room runs through this, before the compiler cache.
find_program(MORVEL_PERL perl REQUIRED)
set(MORVEL_ROOM_COMPILE ${MORVEL_PERL} ${CMAKE_SOURCE_DIR}/cmake/room-compile.pl)

# The other platform, whose files (*_posix.* on Windows, *_win32.* elsewhere)
# are neither compiled nor visible in any root.
if(WIN32)
  set(MORVEL_OTHER_PLATFORM posix)
else()
  set(MORVEL_OTHER_PLATFORM win32)
endif()

# The files of a room folder matching the patterns (such as *.h) that belong to
# this platform, as absolute paths.
function(morvel_room_files out dir)
  set(globs)
  foreach(pattern ${ARGN})
    list(APPEND globs ${CMAKE_SOURCE_DIR}/${dir}/${pattern})
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${globs})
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

# The table's line for target in dir: the rooms below it in out.
function(morvel_room_line target dir out)
  foreach(line ${MORVEL_ROOMS})
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields name folder)
    if(name STREQUAL target AND folder STREQUAL dir)
      set(${out} ${fields} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${target} (folder ${dir}) is not in the rooms' list: add its line to "
                      "MORVEL_ROOMS in cmake/rooms.cmake (its folder and the rooms below it)")
endfunction()

# Makes target's compiles check what they read against the room file written
# here: the room's folders and the target's own include folders in the build.
function(morvel_room_guard target)
  set(file ${MORVEL_ROOMS_DIR}/${target}.room)
  set(lines "target ${target}" "source ${CMAKE_SOURCE_DIR}" "build ${CMAKE_BINARY_DIR}")
  foreach(folder ${ARGN})
    list(APPEND lines "folder ${folder}")
  endforeach()
  list(APPEND lines "include $<TARGET_PROPERTY:${target},BINARY_DIR>/${target}_autogen")
  string(REPLACE ";" "\n" text "${lines}")
  file(GENERATE OUTPUT ${file}
       CONTENT "${text}\ninclude $<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,\ninclude >\n")
  foreach(lang C CXX)
    set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER ${MORVEL_ROOM_COMPILE} ${file}
                                                                     ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endforeach()
endfunction()

# The room's sources, compiled through their links in its root; run again once
# the project is read, for sources added after morvel_room().
function(morvel_room_sources target)
  # A C or C++ file elsewhere in the source tree would compile outside any room.
  get_target_property(dir ${target} MORVEL_ROOM)
  set(root ${MORVEL_ROOMS_DIR}/${target})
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
    if(folder STREQUAL "${CMAKE_SOURCE_DIR}/${dir}" AND name MATCHES "${MORVEL_CODE_FILE}")
      if(NOT EXISTS ${root}/${mount}/${name})
        file(CREATE_LINK ${path} ${root}/${mount}/${name} SYMBOLIC)
      endif()
      list(APPEND room_sources ${root}/${mount}/${name})
    elseif(name MATCHES "${MORVEL_CODE_FILE}" AND in_sources AND NOT in_build)
      message(FATAL_ERROR "morvel_room(${target}): ${source} is not in ${dir}/")
    else()
      list(APPEND room_sources ${source})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${room_sources})
endfunction()

# morvel_room(<target> <dir> [LIBS <library>...])
#
# Makes the existing target <target> a room for the folder <dir> (relative to
# the top of the source tree), as its line in MORVEL_ROOMS says: links it to
# the rooms below it there (those this platform builds) and to other libraries
# (LIBS: the system's, Qt, GoogleTest), builds its include root and compiles
# its sources from <dir> through it. A library room passes its rooms and
# libraries on to the rooms above it; a program keeps them to itself.
function(morvel_room target dir)
  cmake_parse_arguments(PARSE_ARGV 2 room "" "" "LIBS")
  if(room_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "morvel_room(${target}): unexpected ${room_UNPARSED_ARGUMENTS} "
                        "(the rooms below it come from MORVEL_ROOMS in cmake/rooms.cmake)")
  endif()
  morvel_room_line(${target} ${dir} listed)
  set(below)
  foreach(name ${listed})
    if(TARGET ${name})
      list(APPEND below ${name})
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  target_link_libraries(${target} ${scope} ${below} ${room_LIBS})

  # The folders the room sees: its own and those the rooms below it see.
  set(dirs ${dir})
  foreach(name ${below})
    get_target_property(below_dirs ${name} MORVEL_ROOM_DIRS)
    if(NOT below_dirs)
      message(FATAL_ERROR "morvel_room(${target}): ${name} below it is not a room yet; "
                          "make the rooms below first")
    endif()
    list(APPEND dirs ${below_dirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set_target_properties(${target} PROPERTIES MORVEL_ROOM ${dir} MORVEL_ROOM_DIRS "${dirs}")
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_FOLDERS ${dir})

  # The include root, made afresh: one link per header of each folder seen.
  set(root ${MORVEL_ROOMS_DIR}/${target})
  file(REMOVE_RECURSE ${root})
  foreach(d ${dirs})
    morvel_room_mount(${d} mount)
    file(MAKE_DIRECTORY ${root}/${mount})
    morvel_room_files(headers ${d} ${MORVEL_HEADER_PATTERNS})
    foreach(header ${headers})
      cmake_path(GET header FILENAME name)
      file(CREATE_LINK ${header} ${root}/${mount}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE ${root})
  morvel_room_guard(${target} ${dirs})

  morvel_room_sources(${target})

  # Each header of the folder compiled alone, in the first room made from the
  # folder (the one with the fewest rooms below it), with that room's root,
  # rooms, libraries, definitions and options.
  get_property(checked GLOBAL PROPERTY MORVEL_ROOM_HEADERS_CHECKED)
  if(NOT MORVEL_CHECK_HEADERS OR dir IN_LIST checked)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_HEADERS_CHECKED ${dir})
  morvel_room_files(headers ${dir} ${MORVEL_HEADER_PATTERNS})
  if(NOT headers)
    return()
  endif()
  morvel_room_mount(${dir} mount)
  set(alone_dir ${MORVEL_ROOMS_DIR}/${target}.headers/${mount})
  set(alone_sources)
  foreach(header ${headers})
    cmake_path(GET header FILENAME name)
    # Written only when it changes, so a new configuration rebuilds nothing.
    file(CONFIGURE OUTPUT ${alone_dir}/${name}.cpp CONTENT "#include \"${mount}/${name}\"\n")
    list(APPEND alone_sources ${alone_dir}/${name}.cpp)
  endforeach()
  add_library(${target}_headers OBJECT ${alone_sources})
  set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_HEADER_TARGETS ${target}_headers)
  target_include_directories(${target}_headers BEFORE PRIVATE ${root})
  target_link_libraries(${target}_headers PRIVATE ${below} ${room_LIBS})
  target_compile_definitions(${target}_headers
                             PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  morvel_room_guard(${target}_headers ${dirs})
endfunction()

# Batches: a room's own C++ sources compile MORVEL_BATCH_SIZE at a time, as
# one translation unit that includes them (a source per #include, each
# through its link in the room's root), so the headers they share (the C++
# library's, GoogleTest's, Qt's) are read once per batch instead of once per
# source. The batch files name the sources relative to the root, never by an
# absolute path, so a clone in another folder compiles the same text and finds
# the compiler cache's entries. The sources stay in the target, marked as not
# compiled, for Qt's moc and for editors. Names private to one source (an
# anonymous namespace, a static function) must therefore differ between the
# sources of a room. MORVEL_BATCH_SIZE 1 compiles every source alone.
set(MORVEL_BATCH_SIZE 8 CACHE STRING "Sources of a room compiled as one translation unit (1: each alone)")
function(morvel_room_batches target)
  if(MORVEL_BATCH_SIZE LESS_EQUAL 1)
    return()
  endif()
  get_target_property(dir ${target} MORVEL_ROOM)
  morvel_room_mount(${dir} mount)
  set(root ${MORVEL_ROOMS_DIR}/${target})
  get_target_property(sources ${target} SOURCES)
  set(own)
  foreach(source ${sources})
    cmake_path(GET source PARENT_PATH folder)
    cmake_path(GET source EXTENSION LAST_ONLY ending)
    if(folder STREQUAL "${root}/${mount}" AND ending MATCHES "^\\.(cpp|cc|cxx)$")
      list(APPEND own ${source})
    endif()
  endforeach()
  list(LENGTH own count)
  if(count LESS 2)
    return()
  endif()
  list(SORT own)
  set(batch_dir ${MORVEL_ROOMS_DIR}/${target}.batches)
  set(batches)
  set(text)
  set(in_batch 0)
  set(index 0)
  foreach(source ${own})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${root} OUTPUT_VARIABLE name)
    string(APPEND text "#include \"${name}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL MORVEL_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${batch_dir}/batch${index}.cpp CONTENT "${text}")
      list(APPEND batches ${batch_dir}/batch${index}.cpp)
      math(EXPR index "${index} + 1")
      set(text)
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${batch_dir}/batch${index}.cpp CONTENT "${text}")
    list(APPEND batches ${batch_dir}/batch${index}.cpp)
  endif()
  set_source_files_properties(${own} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()

# morvel_room_generated(<target>...)
#
# Targets that compile only code generated into the build folder by a tool
# (Qt's resource compiler), which includes nothing of the project: they need
# no line in the table, and their compiles may read no file of the project.
function(morvel_room_generated)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
      if(NOT in_build AND NOT source MATCHES "^\\$<")
        message(FATAL_ERROR "morvel_room_generated(${target}): ${source} is not generated "
                            "into the build folder; make the target a room")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY MORVEL_ROOM_GENERATED_TARGETS ${target})
    morvel_room_guard(${target})
  endforeach()
endfunction()

# The rooms below a room in the table, and theirs, as the table names them.
function(morvel_room_closure target dir out)
  morvel_room_line(${target} ${dir} pending)
  set(found)
  while(pending)
    list(POP_FRONT pending name)
    if(name IN_LIST found OR NOT TARGET ${name})
      continue()
    endif()
    list(APPEND found ${name})
    get_target_property(name_dir ${name} MORVEL_ROOM)
    morvel_room_line(${name} ${name_dir} more)
    list(APPEND pending ${more})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Runs once the whole project is read (deferred below): the checks of the
# table (1), the link check's list of libraries (5) and the include check (7).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL morvel_rooms_finish)
function(morvel_rooms_finish)
  get_property(rooms GLOBAL PROPERTY MORVEL_ROOM_TARGETS)
  get_property(header_targets GLOBAL PROPERTY MORVEL_ROOM_HEADER_TARGETS)
  get_property(generated GLOBAL PROPERTY MORVEL_ROOM_GENERATED_TARGETS)
  set(faults)

  # Every compiling target of MORVEL's folders: a room of the table, or one
  # of the targets this file made (each header alone, generated code).
  morvel_rooms_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    set(script)
    if(launcher)
      list(LENGTH launcher length)
      if(length GREATER 1)
        list(GET launcher 1 script)
      endif()
    endif()
    if(NOT target IN_LIST rooms AND NOT target IN_LIST header_targets AND NOT target IN_LIST generated)
      list(APPEND faults "${target} is not a room: add its line to MORVEL_ROOMS in "
                         "cmake/rooms.cmake and make it one with morvel_room()")
    elseif(NOT script STREQUAL "${CMAKE_SOURCE_DIR}/cmake/room-compile.pl")
      list(APPEND faults "${target} compiles without the room's check (its compiler launcher "
                         "was changed after morvel_room())")
    endif()
  endforeach()
  foreach(target ${rooms})
    morvel_room_sources(${target})
    morvel_room_batches(${target})
  endforeach()
  foreach(target ${header_targets})
    string(REGEX REPLACE "_headers$" "" room "${target}")
    if(NOT room IN_LIST rooms)
      list(APPEND faults "${target} compiles headers alone for ${room}, which is not a room")
    endif()
  endforeach()

  # Links: each room to rooms below it only, Qt's code generators only with Qt.
  set(link_list)
  foreach(target ${rooms})
    get_target_property(dir ${target} MORVEL_ROOM)
    morvel_room_line(${target} ${dir} ignored)
    morvel_room_closure(${target} ${dir} allowed)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    set(links "${links};${interface}")
    foreach(other ${rooms})
      string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" pattern "${other}")
      if(NOT other IN_LIST allowed AND NOT other STREQUAL target
         AND links MATCHES "(^|[;:,<>])${pattern}($|[;,>])")
        list(APPEND faults "${target} (${dir}) links ${other}, which is not below it in MORVEL_ROOMS")
      endif()
    endforeach()
    set(qt OFF)
    foreach(name ${target} ${allowed})
      get_target_property(name_links ${name} LINK_LIBRARIES)
      if(name_links MATCHES "Qt6::")
        set(qt ON)
      endif()
    endforeach()
    foreach(tool AUTOMOC AUTOUIC AUTORCC)
      get_target_property(generator ${target} ${tool})
      if(generator AND NOT qt)
        list(APPEND faults "${target} has ${tool} on but does not link Qt")
      endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(JOIN allowed "," allowed_text)
      set(link_line_${target} "${target}\t$<TARGET_FILE:${target}>\t${dir}\t${allowed_text}\n")
      string(APPEND link_list "${link_line_${target}}")
      list(APPEND libraries ${target})
    else()
      list(APPEND programs ${target})
      set(program_rooms_${target} ${allowed})
    endif()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The rooms (cmake/rooms.cmake):\n  ${text}")
  endif()

  # The link check: before each program links, over the library rooms it
  # links (any use that would link is between two of them); and over every
  # library room in a whole build.
  function(morvel_link_check name comment)
    set(lines)
    foreach(library ${ARGN})
      string(APPEND lines "${link_line_${library}}")
    endforeach()
    set(list_file ${MORVEL_ROOMS_DIR}/${name}.libraries.txt)
    file(GENERATE OUTPUT ${list_file} CONTENT "${lines}")
    set(stamp ${MORVEL_ROOMS_DIR}/${name}.links.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${MORVEL_PERL} ${CMAKE_SOURCE_DIR}/cmake/check-links.pl ${CMAKE_NM} ${list_file}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${ARGN} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/check-links.pl
      COMMENT "${comment}"
      VERBATIM)
  endfunction()
  morvel_link_check(all "Checking that each library room uses only the rooms below it" ${libraries})
  add_custom_target(morvel_link_check ALL DEPENDS ${MORVEL_ROOMS_DIR}/all.links.checked)
  foreach(program ${programs})
    set(linked)
    foreach(name ${program_rooms_${program}})
      if(name IN_LIST libraries)
        list(APPEND linked ${name})
      endif()
    endforeach()
    if(linked)
      morvel_link_check(${program} "Checking the library rooms that ${program} links" ${linked})
      add_custom_target(morvel_link_check_${program} DEPENDS ${MORVEL_ROOMS_DIR}/${program}.links.checked)
      add_dependencies(${program} morvel_link_check_${program})
    endif()
  endforeach()

  # The include check reads every file of every room folder, again whenever
  # one of them changes.
  get_property(folders GLOBAL PROPERTY MORVEL_ROOM_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  set(files)
  foreach(dir ${folders})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
    list(FILTER found INCLUDE REGEX "(${MORVEL_CODE_FILE}|\\.in$)")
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
  foreach(target ${rooms} ${header_targets})
    add_dependencies(${target} morvel_include_check)
  endforeach()
endfunction()

# The targets under dir (in MORVEL's own folders) that compile code.
function(morvel_rooms_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${sub}" NORMALIZE inside)
    if(inside)
      morvel_rooms_targets(${sub} sub_found)
      list(APPEND found ${sub_found})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
