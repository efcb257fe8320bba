# nn_part_headers(TARGET SCOPE PART): lets TARGET (and, with PUBLIC or INTERFACE, whatever links
# it) include the headers of PART, a folder of the source tree such as `winkit` or
# `dialog/resources`, spelled from the top: #include "winkit/ComPtr.h".
#
# The include path is not the top of the source tree, which would show every part to every
# target, but a folder of the build tree that holds one link, PART, to the part's sources.
# Where links cannot be made (Windows without the right to make them), the top of the source
# tree is used instead: the code builds the same, and only the check that a part includes no
# part it does not link is lost there.
set(NN_INCLUDE_VIEWS ${CMAKE_BINARY_DIR}/include-views)

function(nn_part_headers target scope part)
  string(REPLACE "/" "-" view_name ${part})
  set(view ${NN_INCLUDE_VIEWS}/${view_name})
  set(link ${view}/${part})
  set(source ${CMAKE_SOURCE_DIR}/${part})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "nn_part_headers: no folder ${part} in the source tree")
  endif()
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL source)
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${link} SYMBOLIC RESULT failed)
    if(failed)
      message(WARNING "Cannot link ${link} to ${source} (${failed}): ${target} sees the whole "
                      "source tree, and includes across parts are not checked in this build.")
      target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR})
      return()
    endif()
  endif()
  target_include_directories(${target} ${scope} ${view})
endfunction()

# nn_check_include_spelling(FOLDER...): every build first checks that no source below the
# folders includes a path that climbs out of its folder (cmake/check-include-spelling.cmake),
# which would reach past the include views. The check runs again whenever a source changes.
function(nn_check_include_spelling)
  set(sources "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.rc)
    list(APPEND sources ${found})
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/include-spelling.list)
  list(JOIN sources "\n" lines)
  file(WRITE ${list_file}.new "${lines}\n")
  file(COPY_FILE ${list_file}.new ${list_file} ONLY_IF_DIFFERENT)
  set(stamp ${CMAKE_BINARY_DIR}/include-spelling.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DSTAMP=${stamp}
                             -P ${CMAKE_SOURCE_DIR}/cmake/check-include-spelling.cmake
                     DEPENDS ${sources} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/check-include-spelling.cmake
                     COMMENT "Checking that includes are spelled from the top of the tree")
  add_custom_target(nn_include_spelling ALL DEPENDS ${stamp})
endfunction()
