# The program's artwork: SVG sources in this folder, rendered to PNG at 100 % and
# 200 % by our own tool at build time and compiled into `target` as Qt resources
# under the system's numbers (":/png/312", ":/png/312@2x", ":/bitmap/300").
set(VELMAR_ART_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(velmar_add_artwork target)
  add_executable(velmar_render_art ${VELMAR_ART_SOURCE_DIR}/RenderArt.cpp)
  target_link_libraries(velmar_render_art PRIVATE Qt6::Gui Qt6::Svg)
  velmar_warnings(velmar_render_art)

  # folder, number, source, width, height
  set(items
    "bitmap:300:face.svg:648:533"
    "png:301:next.svg:29:25"
    "png:302:next-pressed.svg:29:25"
    "png:303:pause.svg:17:25"
    "png:304:pause-pressed.svg:17:25"
    "png:305:play.svg:20:25"
    "png:306:play-pressed.svg:20:25"
    "png:307:previous.svg:29:25"
    "png:308:previous-pressed.svg:29:25"
    "png:309:stop.svg:23:22"
    "png:310:stop-pressed.svg:23:22"
    "png:311:digits.svg:252:33"
    "png:312:lamp-off.svg:33:5"
    "png:313:lamp-on.svg:33:5"
    "png:314:thumb-held.svg:30:30"
    "png:315:thumb.svg:30:30"
    "png:316:mark-none.svg:16:16"
    "png:317:mark-paused.svg:16:16"
    "png:318:mark-playing.svg:16:16")

  set(out ${CMAKE_CURRENT_BINARY_DIR}/art)
  set(render_args)
  set(outputs)
  set(sources)
  foreach(entry IN LISTS items)
    string(REPLACE ":" ";" item "${entry}")
    list(GET item 0 folder)
    list(GET item 1 id)
    list(GET item 2 svg)
    list(GET item 3 width)
    list(GET item 4 height)
    math(EXPR width2 "${width} * 2")
    math(EXPR height2 "${height} * 2")
    set(svg_path ${VELMAR_ART_SOURCE_DIR}/${svg})
    set(png1 ${out}/${folder}/${id}.png)
    set(png2 ${out}/${folder}/${id}@2x.png)
    list(APPEND render_args ${svg_path} ${png1} ${width} ${height} ${svg_path} ${png2} ${width2} ${height2})
    list(APPEND outputs ${png1} ${png2})
    list(APPEND sources ${svg_path})
    set_source_files_properties(${png1} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${folder}/${id})
    set_source_files_properties(${png2} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${folder}/${id}@2x)
  endforeach()
  list(REMOVE_DUPLICATES sources)

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/png ${out}/bitmap
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:velmar_render_art> ${render_args}
    DEPENDS velmar_render_art ${sources}
    COMMENT "Rendering the artwork"
    VERBATIM)
  qt_add_resources(${target} velmar_artwork PREFIX "/" FILES ${outputs})
  # The face's source too: a screen scaled by neither 1 nor 2 gets the face
  # rendered for its own ratio (":/svg/300").
  set_source_files_properties(${VELMAR_ART_SOURCE_DIR}/face.svg PROPERTIES QT_RESOURCE_ALIAS svg/300)
  qt_add_resources(${target} velmar_artwork_sources PREFIX "/"
    FILES ${VELMAR_ART_SOURCE_DIR}/face.svg)
endfunction()
