# cpack makes no .deb of a build that is not laid out as Debian lays out games: a default
# configuration of the tree (programs in bin) is refused with a message that names ./run package.
#   cmake -DSOURCE_DIR=DIR -DWORK=DIR -P check_package_refused.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK} -DBUILD_TESTING=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "a default configuration failed (status ${status}):\n${log}")
endif()
execute_process(COMMAND cpack -G DEB WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
file(GLOB deb ${WORK}/*.deb)
string(REGEX REPLACE "[ \n]+" " " said "${said}")
if(status EQUAL 0 OR deb OR NOT said MATCHES "puts the programs in bin.*Make the package with ./run package")
    message(FATAL_ERROR "cpack of a default build: status ${status}, ${deb}:\n${said}")
endif()
file(REMOVE_RECURSE ${WORK})
