set(MARIVELLE_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined | thread | empty")
if(MARIVELLE_SANITIZE)
  add_compile_options(-fsanitize=${MARIVELLE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MARIVELLE_SANITIZE})
endif()

# Under the fuzz preset every library is instrumented for coverage, not only the harnesses:
# without it libFuzzer sees a handful of counters and cannot steer into the decoders.
if(MARIVELLE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
