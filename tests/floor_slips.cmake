cmake_minimum_required(VERSION 3.25)
# The include test on small trees, each with one way past a reader of plain `#include "` lines:
# each must be refused, naming its file, and a tree without one must pass.
set(tree ${WORK_DIR}/floor_slips)

# make_tree(NAME FILE TEXT): a tree holding the headers the slips reach for, and FILE with TEXT.
function(make_tree name file text)
    file(REMOVE_RECURSE ${tree}/${name})
    foreach(header shell/render.h platform/wm/window.h platform/system/types.h game/board.h)
        file(WRITE ${tree}/${name}/${header} "#pragma once\n")
    endforeach()
    file(WRITE ${tree}/${name}/${file} "${text}")
endfunction()

function(expect name file refused)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}/${name} -P ${CMAKE_CURRENT_LIST_DIR}/floors.cmake
                    RESULT_VARIABLE failed ERROR_VARIABLE said)
    if(refused AND NOT (failed AND said MATCHES "${file}"))
        message(SEND_ERROR "${name}: ${file} was let through")
    elseif(NOT refused AND failed)
        message(SEND_ERROR "${name} was refused:\n${said}")
    endif()
endfunction()

make_tree(relative game/moves.cpp "#include \"../shell/render.h\"\n")
expect(relative game/moves.cpp TRUE)
make_tree(angled platform/gdi/draw.cpp "#include <platform/wm/window.h>\n")
expect(angled platform/gdi/draw.cpp TRUE)
make_tree(indented records/settings.cpp "#if defined(FAST)\n    #  include \"shell/render.h\"\n#endif\n")
expect(indented records/settings.cpp TRUE)
make_tree(clean game/moves.cpp
          "#include \"board.h\"\n#include <platform/wm/window.h>\n  #include \"../platform/system/types.h\"\n#include <vector>\n")
expect(clean game/moves.cpp FALSE)
