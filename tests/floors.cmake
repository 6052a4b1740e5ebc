cmake_minimum_required(VERSION 3.25)
# Fails when a folder includes a header of a floor it must not reach: each floor uses only what lies
# below it, so that no library needs one above it.
set(allowed_platform platform)
set(allowed_resources platform resources game) # the generator draws the board picture from the board table
set(allowed_game platform game)
set(allowed_opponent platform game opponent)
set(allowed_records platform resources game records)
set(allowed_shell platform resources game solve explorer opponent records shell)
set(allowed_solve platform game solve)
set(allowed_explorer platform game solve explorer)
set(allowed_engine platform game opponent solve explorer engine)
set(floors platform resources game solve explorer opponent records shell engine)

# Inside platform/ the subsystems are floors too, and the presenters sit above all of them. A lower
# subsystem that must reach up does so through something the upper one registers.
set(subsystems system gdi store wm controls menubar)
set(allowed_platform_system system)
set(allowed_platform_gdi system gdi)
set(allowed_platform_store system store)
set(allowed_platform_wm system gdi store wm)
set(allowed_platform_controls system gdi store wm controls)
set(allowed_platform_menubar ${subsystems})
set(allowed_platform_headless ${subsystems} headless)
set(allowed_platform_sdl ${subsystems} sdl)
set(allowed_platform_browser ${subsystems} browser)

set(faults "")
# Every include in a file of `folder` (below SOURCE_DIR) that finds a file of the tree under
# `prefix` must find it in a folder of the list `allowed`. Every form is read as the compiler reads
# it: quoted or angled, indented, after a # with spaces, under any #if; a quoted name is looked for
# beside the file first, then from the top of the tree, as the include path has it.
function(check_includes folder prefix allowed)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    foreach(source ${sources})
        get_filename_component(here ${source} DIRECTORY)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
        foreach(line ${includes})
            string(REGEX MATCH "include[ \t]*([<\"])([^>\"]+)" ignored "${line}")
            set(name ${CMAKE_MATCH_2})
            set(found "")
            if(CMAKE_MATCH_1 STREQUAL "\"" AND EXISTS ${here}/${name})
                get_filename_component(found ${here}/${name} ABSOLUTE)
            elseif(EXISTS ${SOURCE_DIR}/${name})
                get_filename_component(found ${SOURCE_DIR}/${name} ABSOLUTE)
            endif()
            if(NOT found)
                continue() # the system's, or one the build makes
            endif()
            file(RELATIVE_PATH inside ${SOURCE_DIR} ${found})
            file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
            if(inside MATCHES "^${prefix}([a-z_]+)/")
                if(NOT CMAKE_MATCH_1 IN_LIST ${allowed})
                    string(APPEND faults "\n  ${shown}: ${line}")
                endif()
            elseif(prefix STREQUAL "")
                string(APPEND faults "\n  ${shown}: ${line}") # a file of no floor
            endif()
        endforeach()
    endforeach()
    set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(floor ${floors})
    check_includes(${floor} "" allowed_${floor})
endforeach()
foreach(subsystem ${subsystems} headless sdl web)
    check_includes(platform/${subsystem} "platform/" allowed_platform_${subsystem})
endforeach()
if(faults)
    message(FATAL_ERROR "includes that reach upward:${faults}")
endif()
