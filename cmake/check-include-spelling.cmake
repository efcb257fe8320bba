# Refuses an include that climbs out of a folder ("../dialog/engine/FolderScan.h"): the compiler
# looks beside the including file first, so such an include reaches a part that the target does
# not link, past its include view. Includes are spelled from the top of the tree instead.
# usage: cmake -DLIST=FILE [-DSTAMP=FILE] -P check-include-spelling.cmake
#   LIST names one source file a line; STAMP is touched when every file passes.
file(STRINGS "${LIST}" files)
set(refused "")
foreach(source IN LISTS files)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND refused "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "includes that climb out of their folder (spell them from the top of the tree):${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
