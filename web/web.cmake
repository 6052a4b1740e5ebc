# The browser build's own libraries: SQLite, FreeType and zstd from Debian's source packages, the same
# versions the desktop build links, built once into the build folder by web/deps.py.
set(QUINTAROLE_WEB_DEPS ${CMAKE_BINARY_DIR}/deps)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/deps.py ${QUINTAROLE_WEB_DEPS}
                RESULT_VARIABLE deps_failed)
if(deps_failed)
    message(FATAL_ERROR "web/deps.py could not make SQLite and FreeType for the browser")
endif()

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
    IMPORTED_LOCATION ${QUINTAROLE_WEB_DEPS}/prefix/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUINTAROLE_WEB_DEPS}/prefix/include)
add_library(zstd::libzstd STATIC IMPORTED)
set_target_properties(zstd::libzstd PROPERTIES
    IMPORTED_LOCATION ${QUINTAROLE_WEB_DEPS}/prefix/lib/libzstd.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUINTAROLE_WEB_DEPS}/prefix/include)
add_library(Freetype::Freetype STATIC IMPORTED)
set_target_properties(Freetype::Freetype PROPERTIES
    IMPORTED_LOCATION ${QUINTAROLE_WEB_DEPS}/prefix/lib/libfreetype.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUINTAROLE_WEB_DEPS}/prefix/include/freetype2)

# The computer thinks on a thread of its own, so everything is built for shared memory.
add_compile_options(-pthread)
add_link_options(-pthread)
# WebAssembly's vector instructions, which every current browser runs: the search finds a stone's
# moves with one of them where the plain build tests its four links one by one.
add_compile_options(-msimd128)

# The font files the page carries, in the folder the program reads its fonts from; cut down to the
# characters below (the program's text is Latin), which draw exactly as the whole fonts do.
set(QUINTAROLE_WEB_FONTS ${QUINTAROLE_FONT_FILES})
set(QUINTAROLE_WEB_GLYPHS "U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201E,U+2022,U+2026,U+20AC,U+FFFD")
