# The picture formats we decode with our own code: Windows bitmaps, Targa and DirectDraw
# surfaces. Included by the CMakeLists.txt beside it.
target_sources(marivelle_picture_decoding PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tga_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dds_decoder.cpp
)
