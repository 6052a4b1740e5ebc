# Installs the build into a temporary prefix and checks what a plain install gets: the files, the
# desktop entry and metainfo through their validators, the manual pages through man, and the
# installed programs run headless.
#   cmake -DBUILD=DIR -DAPP_ID=ID -DSIZES=16,32,... -DBINDIR=games -P check_install.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(root ${BUILD}/install-check)
set(prefix ${root}/usr)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/store ${root}/runtime)

function(must)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGN}: status ${status}\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

must(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(expected ${BINDIR}/quintarole ${BINDIR}/quintarole-engine share/applications/quintarole.desktop
    share/metainfo/${APP_ID}.metainfo.xml share/man/man6/quintarole.6.gz share/man/man6/quintarole-engine.6.gz
    share/doc/quintarole/copyright share/doc/quintarole/docs/engine.md share/doc/quintarole/docs/screenshot.png)
foreach(size ${SIZES})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/quintarole.png)
endforeach()
foreach(file ${expected})
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
# Debian's own files are the .deb's alone.
foreach(file share/doc/quintarole/changelog.Debian.gz share/lintian)
    if(EXISTS ${prefix}/${file})
        message(FATAL_ERROR "a plain install installs Debian's own ${file}")
    endif()
endforeach()
foreach(size ${SIZES})
    # The PNG header holds the width and height as 32-bit big-endian numbers at bytes 16 and 20.
    file(READ ${prefix}/share/icons/hicolor/${size}x${size}/apps/quintarole.png header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 16 dimensions)
    math(EXPR want "(${size} << 32) | ${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" want "${want}")
    string(LENGTH "${want}" length)
    math(EXPR pad "16 - ${length}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT "${zeros}${want}" STREQUAL "${dimensions}")
        message(FATAL_ERROR "the ${size} px icon is ${dimensions} (width, height in hex)")
    endif()
endforeach()

must(desktop-file-validate ${prefix}/share/applications/quintarole.desktop)
if(NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate:\n${out}${err}")
endif()
must(appstreamcli validate --no-net --explain ${prefix}/share/metainfo/${APP_ID}.metainfo.xml)
message(STATUS "appstreamcli: ${out}")
foreach(page quintarole.6 quintarole-engine.6)
    must(${CMAKE_COMMAND} -E env MANWIDTH=80 man --warnings -l ${prefix}/share/man/man6/${page}.gz)
    if(NOT "${err}" STREQUAL "")
        message(FATAL_ERROR "man ${page}:\n${err}")
    endif()
endforeach()

# The installed game, headless: a new game, a move, a picture of it.
file(WRITE ${root}/script "tap 25 307\ntap 35 254\nidle\ntap 120 81\ntap 120 111\nidle\nshot ${root}/move.png\n")
must(${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY XDG_RUNTIME_DIR=${root}/runtime
     ${prefix}/${BINDIR}/quintarole --headless --store ${root}/store
     INPUT_FILE ${root}/script)
if(NOT EXISTS ${root}/move.png)
    message(FATAL_ERROR "the installed game saved no picture:\n${err}")
endif()
file(WRITE ${root}/engine "play w..b.....w.b.wwbbbwbw w 9 5\n")
must(${prefix}/${BINDIR}/quintarole-engine INPUT_FILE ${root}/engine)
if(NOT out STREQUAL "w..b.w.....b.wwbbbwbw b - 0\n")
    message(FATAL_ERROR "the installed engine answered: ${out}")
endif()
file(REMOVE_RECURSE ${root})
