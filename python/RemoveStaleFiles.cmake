# SPDX-License-Identifier: Apache-2.0
# Removes from the build tree's package the Python files that are neither
# sources of the package (SOURCES) nor generated (GENERATED): a file deleted
# from python/tazu must not live on in the build, where imports and the stub
# check would still find it.
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
# The lists come comma-separated.
string(REPLACE "," ";" SOURCES "${SOURCES}")
string(REPLACE "," ";" GENERATED "${GENERATED}")
file(GLOB present ${PACKAGE_DIR}/*.py ${PACKAGE_DIR}/*.pyi)
foreach(path ${present})
  get_filename_component(name ${path} NAME)
  if(NOT name IN_LIST SOURCES AND NOT name IN_LIST GENERATED)
    file(REMOVE ${path})
  endif()
endforeach()
