# Every subsystem folder is one static library built from all its sources, so
# that the program and the tests link the same code. The libraries follow the
# layers (platform, shell/common, hooklib and socketwindow, transport and
# protocol, the shell): the names after the library's own are the libraries
# below it that it uses.
function(qvl_subsystem_library name)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC qvlplatform Qt6::Widgets Qt6::Network ${ARGN})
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
