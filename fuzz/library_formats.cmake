# Fuzz targets for the decoders behind libjpeg-turbo and libpng, each followed by the
# resampler; each replays its seed corpus in corpus/<target> as a test in ordinary builds.
marivelle_fuzz_target(fuzz_jpeg SOURCES jpeg_fuzz.cpp LIBS marivelle_picture_decoding)
marivelle_fuzz_target(fuzz_png SOURCES png_fuzz.cpp LIBS marivelle_picture_decoding)
# The Exif orientation reader, which reads every JPEG's segments before libjpeg does.
marivelle_fuzz_target(fuzz_exif SOURCES exif_fuzz.cpp LIBS marivelle_picture_decoding)
