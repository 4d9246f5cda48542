# The page, intrf5tr.html: one file that opens from disk and from any static host, with the
# program's WebAssembly (compressed) and script inside graphics/web/page.html (its print widths
# filled in by graphics/web/CMakeLists.txt), and the scale
# rule's own small module, which sizes the picture before the page is first painted. Included
# from the top level, where the program's target is. No threads: those need headers a plain
# host does not send.
set(web_dir ${PROJECT_SOURCE_DIR}/graphics/web)
set(page_script ${web_dir}/web_backend.js)
set_target_properties(intrf5tr PROPERTIES SUFFIX .js LINK_DEPENDS ${page_script})
target_link_options(intrf5tr PRIVATE --js-library=${page_script}
  # -O3: no larger than -Os once Asyncify is kept to the read's own path, and the painting a
  # little quicker in Chromium. Browsers only: no code for Node or workers.
  -O3 -sENVIRONMENT=web
  # The read of a line suspends the program until the page's console has one: only the calls
  # on its way (main, stdio's refill, its read) are unwound. The import must be named with its
  # module, or it builds and then fails at the first Enter.
  -sASYNCIFY "SHELL:-sASYNCIFY_IMPORTS=['wasi_snapshot_preview1.fd_read']"
  "SHELL:-sASYNCIFY_ONLY=['main','__uflow','__stdio_read']"
  # The memory the program uses: 2.25 MiB with the canvas's pixels, grown at the first save or
  # copy by what zlib and the PNG take.
  -sMALLOC=emmalloc -sINITIAL_MEMORY=2359296 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=65536
  # The page starts main itself, to learn its status when it returns after a wait.
  -sMODULARIZE=1 -sEXPORT_NAME=start_intrf5tr -sINVOKE_RUN=0
  "SHELL:-sEXPORTED_RUNTIME_METHODS=['ccall']" "SHELL:-sEXPORTED_FUNCTIONS=['_main']"
  # Standard input comes from the page's console, output goes to it: no file system.
  -sFILESYSTEM=0)

# The scale rule alone, a module small enough to compile at once, before the page is painted.
add_executable(scale_rule ${PROJECT_SOURCE_DIR}/graphics/core/scale.cpp)
target_link_libraries(scale_rule PRIVATE kit_contract intrf5tr_warnings)
set_target_properties(scale_rule PROPERTIES SUFFIX .wasm)
target_link_options(scale_rule PRIVATE -Os --no-entry -sSTANDALONE_WASM -sINITIAL_MEMORY=65536
  -sTOTAL_STACK=1024 "SHELL:-sEXPORTED_FUNCTIONS=['_core_scale_from_factor','_core_scale_to_fit']")

find_program(INTRF5TR_NODE node REQUIRED)
set(page ${PROJECT_BINARY_DIR}/intrf5tr.html)
add_custom_command(OUTPUT ${page}
  COMMAND ${INTRF5TR_NODE} ${web_dir}/make_page.mjs ${INTRF5TR_PAGE_SHELL}
    $<TARGET_FILE:intrf5tr> ${PROJECT_BINARY_DIR}/intrf5tr.wasm $<TARGET_FILE:scale_rule> ${page}
  DEPENDS intrf5tr scale_rule ${INTRF5TR_PAGE_SHELL} ${web_dir}/make_page.mjs
  COMMENT "Making the page, intrf5tr.html" VERBATIM)
add_custom_target(page ALL DEPENDS ${page})

# The page's sin and cos against the C library's own, run under Node by tests/web
# (scripts/test-web.sh builds it).
add_executable(sine_cosine_check EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/web/sine_cosine_check.cpp ${web_dir}/sine_cosine.cpp)
target_link_libraries(sine_cosine_check PRIVATE intrf5tr_warnings)
target_compile_options(sine_cosine_check PRIVATE -ffp-contract=off -fno-builtin)
target_compile_definitions(sine_cosine_check PRIVATE PAGE_SIN=page_sin PAGE_COS=page_cos)
set_target_properties(sine_cosine_check PROPERTIES SUFFIX .js)
target_link_options(sine_cosine_check PRIVATE -O3 -sENVIRONMENT=node -sSINGLE_FILE=1
  -sALLOW_MEMORY_GROWTH=1)
