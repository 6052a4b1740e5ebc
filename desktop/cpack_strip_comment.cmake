# Run by cpack on the staged tree before it packs it: the programs lose the compiler's .comment
# section, which nothing at run time reads.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/${CPACK_QUINTAROLE_BINDIR}/*)
foreach(program ${programs})
    execute_process(COMMAND ${CPACK_QUINTAROLE_OBJCOPY} --remove-section=.comment ${program} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objcopy could not take .comment out of ${program}")
    endif()
endforeach()
