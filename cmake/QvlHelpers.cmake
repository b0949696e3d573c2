# Every subsystem folder is one static library built from all its sources, so
# that the program and the tests link the same code.
set(QVL_SUBSYSTEM_LIBS "" CACHE INTERNAL "")

function(qvl_subsystem_library name)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${srcs} ${ARGN})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC qvlplatform Qt6::Widgets Qt6::Network)
    set(QVL_SUBSYSTEM_LIBS ${QVL_SUBSYSTEM_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# The subsystems of the program call each other both ways (the shell owns the
# transport, the transport reads the settings). Called once after every folder
# is added: each library links all others, and CMake repeats the group on the
# link line.
function(qvl_join_program_libs)
    add_library(qvl_program INTERFACE)
    foreach(lib ${QVL_SUBSYSTEM_LIBS})
        set(others ${QVL_SUBSYSTEM_LIBS})
        list(REMOVE_ITEM others ${lib})
        target_link_libraries(${lib} PUBLIC ${others})
        set_property(TARGET ${lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
        target_link_libraries(qvl_program INTERFACE ${lib})
    endforeach()
endfunction()

# One GoogleTest binary per folder of tests/, from every test_*.cpp in it.
function(qvl_test_folder name)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE qvl_testsupport ${ARGN})
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()
