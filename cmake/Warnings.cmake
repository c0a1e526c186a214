# Warnings are on for everything we compile; third-party headers come in as system headers.
add_compile_options(-Wall -Wextra)
