# Runs the include check over a small tree made here, with one include of
# each kind it must refuse and of each kind it must let pass:
#   cmake -DQVL_CHECK=<IncludeDirection.cmake> -DQVL_WORK=<scratch folder> -P ...

file(REMOVE_RECURSE "${QVL_WORK}")
function(qvl_fixture path)
    list(JOIN ARGN "\n" body)
    file(WRITE "${QVL_WORK}/${path}" "${body}\n")
endfunction()

qvl_fixture(platform/Lower.h "#include \"platform/Other.h\"" "#include <QString>"
            "  #  include \"transport/Upper.h\"")
qvl_fixture(shell/common/Helper.h "#include \"platform/Lower.h\"" "#include \"shell/App.h\"")
qvl_fixture(hooklib/Hook.cpp "#include \"shell/common/Helper.h\"" "#include \"socketwindow/Window.h\"")
qvl_fixture(transport/Upper.cpp "#include \"protocol/Peer.h\"" "#include \"hooklib/Hook.h\""
            "#include \"shell/App.h\"" "#include \"shell/dlgMain.h\"" "#include \"moc_Upper.cpp\"")
qvl_fixture(protocol/Peer.h "#include \"transport/Upper.h\"" "// #include \"shell/App.h\"")
qvl_fixture(shell/App.cpp "#include \"shell/App.h\"" "#include \"transport/Upper.h\"")
qvl_fixture(tests/transport/test_Upper.cpp "#include \"shell/App.h\"")

set(expected
    "platform/Lower.h: includes transport/Upper.h of layer 3 (transport protocol) above its own layer 0 (platform)"
    "shell/common/Helper.h: includes shell/App.h, which only the shell may include"
    "transport/Upper.cpp: includes shell/App.h, which only the shell may include"
    "transport/Upper.cpp: includes shell/dlgMain.h of layer 5 (shell) above its own layer 3 (transport protocol)")

execute_process(COMMAND ${CMAKE_COMMAND} -DQVL_TOP=${QVL_WORK} -P ${QVL_CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
string(REGEX MATCHALL "[^\n]*: includes [^\n]*" found "${output}")
if(result EQUAL 0 OR NOT found STREQUAL expected)
    list(JOIN expected "\n" want)
    list(JOIN found "\n" got)
    message(FATAL_ERROR "the check answered ${result}, expected a failure naming\n${want}\nbut named\n${got}")
endif()
file(REMOVE_RECURSE "${QVL_WORK}")
