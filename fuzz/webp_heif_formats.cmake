# Fuzz targets for the decoders behind libwebp and libheif, each followed by the resampler;
# each replays its seed corpus in corpus/<target> as a test in ordinary builds.
marivelle_fuzz_target(fuzz_webp SOURCES webp_fuzz.cpp LIBS marivelle_picture_decoding)
marivelle_fuzz_target(fuzz_heif SOURCES heif_fuzz.cpp LIBS marivelle_picture_decoding)
