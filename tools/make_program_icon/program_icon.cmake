# The program icon, painted at build time by our own tool (no picture file is kept in the
# sources): PNG files in a hicolor icon theme tree in the build folder, and the same files
# compiled into the program. Included by platform/qt/CMakeLists.txt into
# marivelle_platform_qt, whose qt_program_icon.cpp builds the QIcon from them.
#
# MARIVELLE_PROGRAM_ICON_DIR: the folder that holds the hicolor tree, as it is to be
# installed: ${MARIVELLE_PROGRAM_ICON_DIR}/hicolor/<N>x<N>/apps/marivelle.png for each of
# MARIVELLE_PROGRAM_ICON_SIZES.
find_package(PNG REQUIRED)

set(_icon_tool_dir ${PROJECT_SOURCE_DIR}/tools/make_program_icon)
add_executable(make_program_icon
  ${_icon_tool_dir}/main.cpp
  ${_icon_tool_dir}/png_encoder.cpp
  ${_icon_tool_dir}/water_drop.cpp
  ${PROJECT_SOURCE_DIR}/tools/make_builtin_pictures/source_embedding.cpp
)
target_link_libraries(make_program_icon PRIVATE PNG::PNG)

set(MARIVELLE_PROGRAM_ICON_DIR ${PROJECT_BINARY_DIR}/program_icon
    CACHE INTERNAL "Folder of the program icon's hicolor tree")
set(MARIVELLE_PROGRAM_ICON_SIZES 16 22 24 32 48 64 128 256
    CACHE INTERNAL "Sizes the program icon is painted in")
set(_icon_outputs ${MARIVELLE_PROGRAM_ICON_DIR}/program_icon_data.cpp)
foreach(_size IN LISTS MARIVELLE_PROGRAM_ICON_SIZES)
  list(APPEND _icon_outputs ${MARIVELLE_PROGRAM_ICON_DIR}/hicolor/${_size}x${_size}/apps/marivelle.png)
endforeach()
add_custom_command(
  OUTPUT ${_icon_outputs}
  COMMAND make_program_icon ${MARIVELLE_PROGRAM_ICON_DIR} ${MARIVELLE_PROGRAM_ICON_SIZES}
  DEPENDS make_program_icon
  COMMENT "Painting the program icon"
  VERBATIM)
target_sources(marivelle_platform_qt PRIVATE ${MARIVELLE_PROGRAM_ICON_DIR}/program_icon_data.cpp)
