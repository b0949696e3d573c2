# Checks the direction of includes between the program's folders:
#   cmake -DQVL_TOP=<source tree> -P IncludeDirection.cmake
# A file may include headers of its own layer and of the layers below it,
# never of a layer above; and no file below the shell includes shell/App.h,
# the one place that knows the whole program. Includes of folders that are
# not in the table (Qt, system, generated files) are not checked, nor are the
# files of tests/, bench/ and fuzz/, which stand above everything.

if(NOT QVL_TOP)
    message(FATAL_ERROR "QVL_TOP is not set")
endif()

# Lowest layer first. Two folders of one layer may include each other
# (transport and protocol call each other).
set(qvl_layers
    "platform"
    "shell/common"
    "hooklib socketwindow router shellinterface"
    "transport protocol"
    "chat codeboard controls"
    "shell")
set(qvl_app_header "shell/App.h")

set(folders "")
set(index 0)
foreach(layer IN LISTS qvl_layers)
    string(REPLACE " " ";" members "${layer}")
    foreach(folder IN LISTS members)
        set("layer_of_${folder}" ${index})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR index "${index} + 1")
endforeach()
list(LENGTH qvl_layers layer_count)
math(EXPR top_layer "${layer_count} - 1")

# The layer of a path: that of the longest table folder it lies in; "" for none.
function(qvl_layer_of path out)
    set(best "")
    set(best_length 0)
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${folder}/" AND length GREATER best_length)
            set(best ${layer_of_${folder}})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(patterns "")
foreach(folder IN LISTS folders)
    list(APPEND patterns "${QVL_TOP}/${folder}/*.h" "${QVL_TOP}/${folder}/*.cpp")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${QVL_TOP}" ${patterns})
list(REMOVE_DUPLICATES sources)
list(SORT sources)

set(faults "")
foreach(source IN LISTS sources)
    qvl_layer_of("${source}" own)
    file(STRINGS "${QVL_TOP}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        qvl_layer_of("${header}" target)
        if(target STREQUAL "")
            continue()
        endif()
        list(GET qvl_layers ${own} own_name)
        list(GET qvl_layers ${target} target_name)
        if(header STREQUAL qvl_app_header AND own LESS top_layer)
            list(APPEND faults "${source}: includes ${header}, which only the shell may include")
        elseif(target GREATER own)
            list(APPEND faults "${source}: includes ${header} of layer ${target} (${target_name}) above its own layer ${own} (${own_name})")
        endif()
    endforeach()
endforeach()

foreach(fault IN LISTS faults)
    message("${fault}")
endforeach()
list(LENGTH faults fault_count)
list(LENGTH sources source_count)
if(fault_count GREATER 0)
    message(FATAL_ERROR "${fault_count} includes against the direction of the layers")
endif()
message("${source_count} files, every include points down")
