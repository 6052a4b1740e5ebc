# The web page: the game and the engine compiled to WebAssembly, with the page, its script, styles
# and icons, gathered in build/<preset>/release-files and made by web/release.py into
# build/<preset>/site, a folder any static file host can serve.
set(QUINTAROLE_RELEASE_FILES ${CMAKE_BINARY_DIR}/release-files)
set(QUINTAROLE_SITE ${CMAKE_BINARY_DIR}/site)
set(QUINTAROLE_WEB_FONT_DIR /fonts)
set(QUINTAROLE_WEB_STORE_DIR /store)

set(web_common_links
    -sENVIRONMENT=web,worker
    -sINITIAL_MEMORY=64MB
    # Resource names are numbers below 64 KiB standing in a pointer's place (IS_INTRESOURCE), so
    # no real data may lie there; WebAssembly would otherwise place static data from 1 KiB.
    -sGLOBAL_BASE=65536)

add_executable(quintarole ${CMAKE_CURRENT_SOURCE_DIR}/web_main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/web_analysis.cpp
                          $<TARGET_OBJECTS:resources>)
target_link_libraries(quintarole PRIVATE quintarole_shell quintarole_explorer platform_browser)
target_compile_options(quintarole PRIVATE -Wno-dollar-in-identifier-extension)
target_compile_definitions(quintarole PRIVATE QUINTAROLE_WEB_FONT_DIR="${QUINTAROLE_WEB_FONT_DIR}"
                                              QUINTAROLE_WEB_STORE_DIR="${QUINTAROLE_WEB_STORE_DIR}")
find_program(QUINTAROLE_PYFTSUBSET pyftsubset REQUIRED)
set(font_links)
set(fonts)
foreach(font ${QUINTAROLE_WEB_FONTS})
    get_filename_component(name ${font} NAME)
    set(subset ${CMAKE_BINARY_DIR}/fonts/${name})
    add_custom_command(
        OUTPUT ${subset}
        COMMAND ${QUINTAROLE_PYFTSUBSET} ${font} --unicodes=${QUINTAROLE_WEB_GLYPHS} --layout-features=*
                --drop-tables+=FFTM --output-file=${subset}
        DEPENDS ${font}
        COMMENT "Cutting ${name} down to the characters the program shows"
        VERBATIM)
    list(APPEND fonts ${subset})
    list(APPEND font_links "--preload-file=${subset}@${QUINTAROLE_WEB_FONT_DIR}/${name}")
endforeach()
add_custom_target(quintarole_web_fonts DEPENDS ${fonts})
target_link_options(quintarole PRIVATE ${web_common_links} ${font_links}
    # WinMain and its blocking message loop run on a worker; the page's thread stays free.
    # Its pool holds the threads the first frame needs: the program's and the computer's.
    -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=2 -sEXIT_RUNTIME=1 -lidbfs.js
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free -sEXPORTED_RUNTIME_METHODS=HEAP32,HEAPU32,HEAPU8)
add_dependencies(quintarole quintarole_web_fonts)
set_property(TARGET quintarole APPEND PROPERTY LINK_DEPENDS ${fonts})
set_target_properties(quintarole PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${QUINTAROLE_RELEASE_FILES})

add_executable(quintarole-engine-web ${CMAKE_CURRENT_SOURCE_DIR}/web_engine.cpp)
target_link_libraries(quintarole-engine-web PRIVATE quintarole_engine)
target_link_options(quintarole-engine-web PRIVATE ${web_common_links} -sEXPORTED_RUNTIME_METHODS=ccall)
set_target_properties(quintarole-engine-web PROPERTIES OUTPUT_NAME engine SUFFIX .js
                                                       RUNTIME_OUTPUT_DIRECTORY ${QUINTAROLE_RELEASE_FILES})

foreach(file page.js analysis.js style.css manifest.webmanifest)
    configure_file(${PROJECT_SOURCE_DIR}/web/${file} ${QUINTAROLE_RELEASE_FILES}/${file} COPYONLY)
endforeach()
set(web_icons)
foreach(icon ${QUINTAROLE_WEB_ICONS})
    add_custom_command(OUTPUT ${QUINTAROLE_RELEASE_FILES}/${icon}
                       COMMAND ${CMAKE_COMMAND} -E copy ${QUINTAROLE_ICON_DIR}/${icon} ${QUINTAROLE_RELEASE_FILES}/${icon}
                       DEPENDS ${QUINTAROLE_ICON_DIR}/${icon} VERBATIM)
    list(APPEND web_icons ${QUINTAROLE_RELEASE_FILES}/${icon})
endforeach()
# The site is made again whenever a file of the release changed.
set(templates ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/engine.html
              ${PROJECT_SOURCE_DIR}/web/sw.js)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/site.stamp
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/web/release.py ${QUINTAROLE_RELEASE_FILES}
            ${PROJECT_SOURCE_DIR}/web ${QUINTAROLE_SITE}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/site.stamp
    DEPENDS quintarole quintarole-engine-web ${web_icons} ${templates} ${PROJECT_SOURCE_DIR}/web/release.py
            ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/analysis.js ${PROJECT_SOURCE_DIR}/web/style.css
            ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
    COMMENT "Making the site of this release"
    VERBATIM)
add_custom_target(quintarole_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site.stamp)
