# Fuzz targets for the picture decoders we wrote ourselves; each replays its seed corpus
# in corpus/<target> as a test in ordinary builds.
marivelle_fuzz_target(fuzz_bmp SOURCES bmp_fuzz.cpp LIBS marivelle_picture_decoding)
marivelle_fuzz_target(fuzz_tga SOURCES tga_fuzz.cpp LIBS marivelle_picture_decoding)
marivelle_fuzz_target(fuzz_dds SOURCES dds_fuzz.cpp LIBS marivelle_picture_decoding)
