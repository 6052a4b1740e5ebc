# Read by cpack before it packs: a Debian package of a game keeps its programs in /usr/games, and
# a sanitizer build is no release.
if(CPACK_GENERATOR STREQUAL "DEB")
    if(NOT CPACK_QUINTAROLE_BINDIR STREQUAL "games")
        set(why "this build puts the programs in ${CPACK_QUINTAROLE_BINDIR}, where Debian keeps games in games")
    elseif(NOT CPACK_QUINTAROLE_SANITIZERS STREQUAL "")
        set(why "this build has sanitizers (${CPACK_QUINTAROLE_SANITIZERS})")
    endif()
    if(why)
        message(FATAL_ERROR "quintarole: no .deb from this build: ${why}. Make the package with ./run package")
    endif()
endif()
