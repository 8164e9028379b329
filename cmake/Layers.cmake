# One static library per engine layer, its sources written out. A .cpp file in
# the layer's folder that no list names stops the configuration, so a file
# added on another branch is not silently left out of the build.
function(velmar_layer_library name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES")
  add_library(${name} STATIC ${layer_SOURCES})
  velmar_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VELMAR_LAYERS ${name})
  if(VELMAR_TESTS)
    # At the end of the layer's folder: its links are declared by then, and
    # the imported targets it links are visible only there. (A deferred
    # call reads its arguments when it runs, so the name is written in.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL velmar_layer_link_check ${name})")
  endif()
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

# The link check of a layer: the layer once more as a shared object, made from
# the objects of its static library (nothing is compiled twice), linked with
# --no-undefined against the check objects of the layers it names and the
# outside libraries it uses, and nothing else. A call into a layer above or
# beside leaves a symbol undefined and stops the build, where the static
# libraries would let the final program resolve it. Built with the tests:
# every test program depends on velmar_layer_checks.
add_custom_target(velmar_layer_checks)
function(velmar_layer_link_check layer)
  get_property(layers GLOBAL PROPERTY VELMAR_LAYERS)
  get_target_property(uses ${layer} LINK_LIBRARIES)
  if(NOT uses)
    set(uses "")
  endif()
  set(check_uses "")
  foreach(used ${uses})
    if(used IN_LIST layers)
      list(APPEND check_uses ${used}_linkcheck)
    else()
      list(APPEND check_uses ${used})
    endif()
  endforeach()
  add_library(${layer}_linkcheck SHARED $<TARGET_OBJECTS:${layer}>)
  add_dependencies(${layer}_linkcheck ${layer})
  target_link_libraries(${layer}_linkcheck PUBLIC ${check_uses})
  target_link_options(${layer}_linkcheck PRIVATE -Wl,--no-undefined)
  set_target_properties(${layer}_linkcheck PROPERTIES
    LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check)
  add_dependencies(velmar_layer_checks ${layer}_linkcheck)
endfunction()
