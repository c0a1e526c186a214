# JPEG through libjpeg-turbo and PNG through libpng, the choice of decoder by content, the
# resampler, loading a picture to the screen's size, and the two built-in pictures.
# Included by this folder's CMakeLists.txt into marivelle_picture_decoding.

# GLOBAL: the tests and benchmarks make their JPEG and PNG inputs with the same libraries.
find_package(JPEG REQUIRED GLOBAL)
find_package(PNG REQUIRED GLOBAL)

target_sources(marivelle_picture_decoding PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_scans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_orientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oriented_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placed_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_pictures.cpp
)
target_link_libraries(marivelle_picture_decoding PRIVATE JPEG::JPEG PNG::PNG marivelle_kernels)

# The built-in pictures are painted at build time by our own tool; no picture file is kept
# in the sources.
set(_builtin_tool_dir ${PROJECT_SOURCE_DIR}/tools/make_builtin_pictures)
add_executable(make_builtin_pictures
  ${_builtin_tool_dir}/main.cpp
  ${_builtin_tool_dir}/noise.cpp
  ${_builtin_tool_dir}/pool_floor.cpp
  ${_builtin_tool_dir}/sunlit_pebbles.cpp
  ${_builtin_tool_dir}/jpeg_writer.cpp
  ${_builtin_tool_dir}/source_embedding.cpp
)
target_link_libraries(make_builtin_pictures PRIVATE JPEG::JPEG)

set(_builtin_out ${CMAKE_CURRENT_BINARY_DIR}/builtin_pictures)
add_custom_command(
  OUTPUT ${_builtin_out}/builtin_pictures_data.cpp
         ${_builtin_out}/pool_floor.jpg
         ${_builtin_out}/sunlit_pebbles.jpg
  COMMAND make_builtin_pictures ${_builtin_out}
  DEPENDS make_builtin_pictures
  COMMENT "Painting the built-in pictures"
  VERBATIM)
target_sources(marivelle_picture_decoding PRIVATE ${_builtin_out}/builtin_pictures_data.cpp)
