# The pictures and sounds are made at build time by a host program of ours, from the board table,
# and compiled into the `resources` object library as byte arrays. The desktop build also has it
# draw the program icon at the desktop's sizes, as PNG files to install.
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
set(icon_arguments)
if(QUINTAROLE_DESKTOP)
    find_package(PNG REQUIRED)
    target_link_libraries(quintarole_resgen PRIVATE PNG::PNG)
    target_compile_definitions(quintarole_resgen PRIVATE QUINTAROLE_RESGEN_PNG=1)
    # Read by the install rules: one NxN.png a size.
    set(QUINTAROLE_ICON_SIZES 16 32 48 64 128 256 CACHE INTERNAL "")
    set(QUINTAROLE_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons CACHE INTERNAL "")
    foreach(size ${QUINTAROLE_ICON_SIZES})
        list(APPEND generated ${QUINTAROLE_ICON_DIR}/${size}x${size}.png)
    endforeach()
    set(icon_arguments ${QUINTAROLE_ICON_DIR})
    set(make_icon_dir COMMAND ${CMAKE_COMMAND} -E make_directory ${QUINTAROLE_ICON_DIR})
endif()
add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUINTAROLE_RESOURCE_PREVIEWS}
    ${make_icon_dir}
    COMMAND ${QUINTAROLE_RESGEN} ${QUINTAROLE_GENERATED_RESOURCES} ${QUINTAROLE_RESOURCE_PREVIEWS} ${icon_arguments}
    DEPENDS ${QUINTAROLE_RESGEN}
    COMMENT "Making the pictures and sounds"
    VERBATIM)
target_sources(resources PRIVATE ${QUINTAROLE_GENERATED_RESOURCES})
