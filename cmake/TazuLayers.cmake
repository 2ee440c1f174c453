# SPDX-License-Identifier: Apache-2.0
# tazu_add_layer(TARGET SOURCE_DIRS dir... [EXCLUDE_DIRS dir...] [LINKS target...])
#
# One library per layer of the tree, built from every .cpp below its source
# folders. A layer links only the layers below it. Its link check links the
# whole library against those alone, so a layer that calls into one above it
# (the sign of a wrong include) fails the build with an undefined reference
# instead of linking by luck in the final programs.
function(tazu_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCE_DIRS;EXCLUDE_DIRS;LINKS")
  set(globs)
  foreach(dir ${layer_SOURCE_DIRS})
    list(APPEND globs ${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  # A folder of a layer above that lives inside this one's.
  foreach(dir ${layer_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  add_library(${target} ${sources})
  target_link_libraries(${target} PUBLIC ${layer_LINKS})

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  else()
    add_executable(${target}-link-check ${PROJECT_SOURCE_DIR}/cmake/LayerLinkCheck.cpp)
    target_link_libraries(${target}-link-check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  endif()

  install(TARGETS ${target} EXPORT TazuTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
