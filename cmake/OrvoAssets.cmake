# The asset folder the framework reads at run time: resources/ (GUI scheme,
# looks, imagesets, fonts), shaders/ and matcaps/ of <source>/assets. The build
# keeps one copy in <build>/assets, refreshed file by file (nothing but assets
# lives there, so it installs as it is); programs that need it beside them call
# orvo_assets_beside(<target>). Installed beside the viewer.

set(ORVO_ASSETS_SOURCE_DIR ${PROJECT_SOURCE_DIR}/assets)
set(ORVO_ASSETS_BUILD_DIR ${PROJECT_BINARY_DIR}/assets)

file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS RELATIVE ${ORVO_ASSETS_SOURCE_DIR}
  ${ORVO_ASSETS_SOURCE_DIR}/resources/*
  ${ORVO_ASSETS_SOURCE_DIR}/shaders/*
  ${ORVO_ASSETS_SOURCE_DIR}/matcaps/*)

set(asset_outputs "")
foreach(file IN LISTS asset_files)
  set(out ${ORVO_ASSETS_BUILD_DIR}/${file})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVO_ASSETS_SOURCE_DIR}/${file} ${out}
    DEPENDS ${ORVO_ASSETS_SOURCE_DIR}/${file}
    COMMENT "Asset ${file}" VERBATIM)
  list(APPEND asset_outputs ${out})
endforeach()

# The scheme's typeface is not packaged; its fonts name the DejaVu files of
# fonts-dejavu-core (regular, bold) and fonts-dejavu-extra (oblique), copied
# here at build time and never committed. The render system loads the regular
# face under the name "InriaSans-Regular.ttf".
set(ORVO_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TTF files")
set(ORVO_ASSET_FONTS
  DejaVuSans.ttf:DejaVuSans.ttf
  DejaVuSans-Bold.ttf:DejaVuSans-Bold.ttf
  DejaVuSans-Oblique.ttf:DejaVuSans-Oblique.ttf
  DejaVuSans.ttf:InriaSans-Regular.ttf)
foreach(pair IN LISTS ORVO_ASSET_FONTS)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 from)
  list(GET parts 1 to)
  if(NOT EXISTS ${ORVO_FONT_DIR}/${from})
    message(FATAL_ERROR "${ORVO_FONT_DIR}/${from} is missing: install fonts-dejavu-core and "
                        "fonts-dejavu-extra (scripts/install-deps.sh)")
  endif()
  set(out ${ORVO_ASSETS_BUILD_DIR}/resources/${to})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVO_FONT_DIR}/${from} ${out}
    DEPENDS ${ORVO_FONT_DIR}/${from}
    COMMENT "Font ${to}" VERBATIM)
  list(APPEND asset_outputs ${out})
endforeach()

add_custom_target(orvo_assets_copy ALL DEPENDS ${asset_outputs})

# Linking this target makes a program wait for the copy and tells it where
# the copy is (ORVO_ASSETS_DIR, with a trailing slash as the framework expects).
add_library(orvo_assets INTERFACE)
target_compile_definitions(orvo_assets INTERFACE ORVO_ASSETS_DIR="${ORVO_ASSETS_BUILD_DIR}/")
add_dependencies(orvo_assets orvo_assets_copy)

# orvo_assets_beside(<target>): <target's folder>/assets names the build's copy.
function(orvo_assets_beside target)
  add_dependencies(${target} orvo_assets_copy)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/assets $<TARGET_FILE_DIR:${target}>/assets
    VERBATIM)
endfunction()

install(DIRECTORY ${ORVO_ASSETS_BUILD_DIR}/ DESTINATION ${CMAKE_INSTALL_BINDIR}/assets)
