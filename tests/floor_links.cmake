# The linker keeps the floors: each floor's library is linked whole (every object, wanted or not)
# into a program with nothing but the floors below it, so a call from a floor to one above it fails
# the build even where no program of the floor's own would pull that object in.
set(floor_libraries platform_system platform_gdi platform_store platform_wm platform_controls platform_menubar
    platform_headless quintarole_game quintarole_solve quintarole_explorer quintarole_opponent quintarole_records
    quintarole_shell quintarole_engine)
if(QUINTAROLE_DESKTOP)
    list(APPEND floor_libraries platform_sdl)
endif()
foreach(library ${floor_libraries})
    add_executable(floor_link_${library} ${CMAKE_CURRENT_SOURCE_DIR}/floors/whole_floor.cpp)
    target_link_libraries(floor_link_${library} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    if(library MATCHES "^quintarole_")
        target_sources(floor_link_${library} PRIVATE $<TARGET_OBJECTS:resources>)
    endif()
endforeach()

# And the slip itself: a call from game/ into shell/ by a bare prototype is refused at the link.
add_executable(floor_slip_upward_call EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/floors/upward_call.cpp)
target_link_libraries(floor_slip_upward_call PRIVATE quintarole_game)
target_sources(floor_slip_upward_call PRIVATE $<TARGET_OBJECTS:resources>)
add_test(NAME Floors.AnUpwardCallByABarePrototypeFailsToLink
         COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target floor_slip_upward_call)
set_tests_properties(Floors.AnUpwardCallByABarePrototypeFailsToLink PROPERTIES
    PASS_REGULAR_EXPRESSION "undefined (reference to|symbol:).*sayStatusAgain" TIMEOUT 240)
