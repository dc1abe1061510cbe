# Fails when an #include of a room's file climbs with ".." or names an absolute
# path: either would reach past the room's include root (cmake/rooms.cmake).
# Every include names its file from the top of a room, as in "app/write_log.h",
# or, within one folder, by its bare name.
#
#   cmake -DMORVEL_SOURCE_DIR=<top of the sources> -DMORVEL_FILE_LIST=<file> -P check_includes.cmake
#
# MORVEL_FILE_LIST holds the files to read, one absolute path a line.

file(STRINGS ${MORVEL_FILE_LIST} files)
set(faults)
foreach(file ${files})
  if(NOT EXISTS ${file})
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*).*$" "\\1" path "${line}")
    if(path MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)" OR path MATCHES "^([/\\\\]|[A-Za-z]:)")
      file(RELATIVE_PATH name ${MORVEL_SOURCE_DIR} ${file})
      string(STRIP "${line}" line)
      list(APPEND faults "${name}: ${line}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR
          "An include reaches outside its room (name the file from the top of its room, "
          "as in \"app/write_log.h\", with no \"..\" and no absolute path):\n  ${text}")
endif()
