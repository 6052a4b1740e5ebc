# Builds the .deb of a build tree with cpack and checks it with lintian: no error, no warning, and a
# Depends line made from the programs' shared libraries (without dpkg-shlibdeps cpack writes only
# the font's), the programs without the compiler's .comment section.
#   cmake -DBUILD=DIR -DLINTIAN=PATH -P check_package.cmake
set(out ${BUILD}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${out}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB deb ${out}/*.deb)
if(NOT status EQUAL 0 OR NOT deb)
    message(FATAL_ERROR "cpack made no package (status ${status}):\n${log}")
endif()
execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
if(NOT depends MATCHES "libc6" OR NOT depends MATCHES "libsdl2")
    message(FATAL_ERROR "the package's Depends is not the programs' libraries: ${depends}")
endif()
execute_process(COMMAND dpkg-deb -x ${deb} ${out}/root)
foreach(program quintarole quintarole-engine)
    execute_process(COMMAND readelf -S ${out}/root/usr/games/${program} OUTPUT_VARIABLE sections)
    if(NOT sections MATCHES "\\.text" OR sections MATCHES "\\.comment")
        message(FATAL_ERROR "the package's ${program} keeps its .comment section (or has no .text):\n${sections}")
    endif()
endforeach()
execute_process(COMMAND ${LINTIAN} --info ${deb} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE err)
# As root lintian says that it would rather not be; that is all it may say.
string(REGEX REPLACE "running with root privileges is not recommended!\n" "" err "${err}")
if(NOT status EQUAL 0 OR NOT "${said}${err}" STREQUAL "")
    message(FATAL_ERROR "lintian on ${deb} (status ${status}):\n${said}${err}")
endif()
file(REMOVE_RECURSE ${out})
