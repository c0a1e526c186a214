# WebP through libwebp, and HEIC and AVIF through libheif (with the HEVC and AV1 decoders it
# brings). Included by this folder's CMakeLists.txt into marivelle_picture_decoding.

# GLOBAL: the tests and benchmarks make their WebP, HEIC and AVIF inputs with the same
# libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET GLOBAL libheif)

target_sources(marivelle_picture_decoding PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/webp_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heif_decoder.cpp
)
target_link_libraries(marivelle_picture_decoding PRIVATE PkgConfig::WEBP PkgConfig::HEIF)
