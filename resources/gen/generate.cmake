# The pictures and sounds are made at build time by a host program of ours, from the board table,
# and compiled into the `resources` object library as byte arrays.
add_executable(quintarole_resgen
    ${CMAKE_CURRENT_LIST_DIR}/generate.cpp
    ${PROJECT_SOURCE_DIR}/game/board.cpp
    ${PROJECT_SOURCE_DIR}/game/game_record.cpp)
target_include_directories(quintarole_resgen PRIVATE ${PROJECT_SOURCE_DIR})

set(QUINTAROLE_GENERATED_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/generated_resources.cpp)
set(QUINTAROLE_RESOURCE_PREVIEWS ${CMAKE_CURRENT_BINARY_DIR}/previews)
add_custom_command(
    OUTPUT ${QUINTAROLE_GENERATED_RESOURCES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUINTAROLE_RESOURCE_PREVIEWS}
    COMMAND quintarole_resgen ${QUINTAROLE_GENERATED_RESOURCES} ${QUINTAROLE_RESOURCE_PREVIEWS}
    DEPENDS quintarole_resgen
    COMMENT "Making the pictures and sounds"
    VERBATIM)
target_sources(resources PRIVATE ${QUINTAROLE_GENERATED_RESOURCES})
