# The pictures and sounds are made at build time by a host program of ours, from the board table,
# and compiled into the `resources` object library as byte arrays. It also draws the program icon
# as PNG files, for the desktop's icon theme and for the web page.
set(QUINTAROLE_RESGEN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/generate.cpp
    ${PROJECT_SOURCE_DIR}/game/board.cpp
    ${PROJECT_SOURCE_DIR}/game/game_record.cpp)
if(CMAKE_CROSSCOMPILING)
    # A cross build (the browser's) cannot run its own programs: the generator is built for the
    # build machine with its own compiler.
    find_program(QUINTAROLE_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
    file(GLOB resgen_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/*.h)
    set(QUINTAROLE_RESGEN ${CMAKE_CURRENT_BINARY_DIR}/quintarole_resgen_host)
    add_custom_command(
        OUTPUT ${QUINTAROLE_RESGEN}
        COMMAND ${QUINTAROLE_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${QUINTAROLE_RESGEN_SOURCES}
                -o ${QUINTAROLE_RESGEN}
        DEPENDS ${QUINTAROLE_RESGEN_SOURCES} ${resgen_headers}
        COMMENT "Building the resource generator for the build machine"
        VERBATIM)
else()
    add_executable(quintarole_resgen ${QUINTAROLE_RESGEN_SOURCES})
    target_include_directories(quintarole_resgen PRIVATE ${PROJECT_SOURCE_DIR})
    set(QUINTAROLE_RESGEN quintarole_resgen)
endif()

set(QUINTAROLE_GENERATED_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/generated_resources.cpp)
set(QUINTAROLE_RESOURCE_PREVIEWS ${CMAKE_CURRENT_BINARY_DIR}/previews)
set(generated ${QUINTAROLE_GENERATED_RESOURCES})
# The program icon as PNG files: the desktop's sizes, read by the install rules (one NxN.png a
# size), and the web page's.
set(QUINTAROLE_ICON_SIZES 16 32 48 64 128 256 CACHE INTERNAL "")
set(QUINTAROLE_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons CACHE INTERNAL "")
set(QUINTAROLE_WEB_ICONS 32x32.png 192x192.png 512x512.png maskable-512x512.png apple-touch-icon.png
    CACHE INTERNAL "")
foreach(size ${QUINTAROLE_ICON_SIZES})
    list(APPEND generated ${QUINTAROLE_ICON_DIR}/${size}x${size}.png)
endforeach()
foreach(icon ${QUINTAROLE_WEB_ICONS})
    list(APPEND generated ${QUINTAROLE_ICON_DIR}/${icon})
endforeach()
list(REMOVE_DUPLICATES generated)
add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUINTAROLE_RESOURCE_PREVIEWS} ${QUINTAROLE_ICON_DIR}
    COMMAND ${QUINTAROLE_RESGEN} ${QUINTAROLE_GENERATED_RESOURCES} ${QUINTAROLE_RESOURCE_PREVIEWS} ${QUINTAROLE_ICON_DIR}
    DEPENDS ${QUINTAROLE_RESGEN}
    COMMENT "Making the pictures and sounds"
    VERBATIM)
target_sources(resources PRIVATE ${QUINTAROLE_GENERATED_RESOURCES})
