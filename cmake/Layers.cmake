# One static library per engine layer, its sources written out. A .cpp file in
# the layer's folder that no list names stops the configuration, so a file
# added on another branch is not silently left out of the build.
function(velmar_layer_library name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES")
  add_library(${name} STATIC ${layer_SOURCES})
  velmar_warnings(${name})
  file(GLOB_RECURSE on_disk RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${on_disk})
    if(NOT file IN_LIST layer_SOURCES)
      message(FATAL_ERROR
        "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no source list: add it to ${name} "
        "in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()
