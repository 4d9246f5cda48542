# Builds the program for the web with the Emscripten found on PATH: its own toolchain file, found
# beside the real emcc (Debian's /usr/bin/emcc is a link into /usr/share/emscripten).
find_program(INTRF5TR_EMCC emcc REQUIRED)
file(REAL_PATH "${INTRF5TR_EMCC}" emcc_real)
get_filename_component(emscripten_root "${emcc_real}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
