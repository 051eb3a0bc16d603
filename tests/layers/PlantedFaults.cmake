# The layer check on a small tree with faults planted on purpose: it must
# fail, and report exactly the lines marked "// fault" (each kind of fault
# beside a line of the same kind that keeps to the layers).
#   cmake -DCHECKER=<CheckLayers.cmake> -DFIXTURE=<tree> -P PlantedFaults.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECKER}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with planted faults:\n${out}${err}")
endif()

string(REGEX MATCHALL "(^|\n)[^ \n:]+:[0-9]+: " reported "${err}")
list(TRANSFORM reported REPLACE "^\n?([^:]+:[0-9]+): $" "\\1")
list(SORT reported)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FIXTURE} ${FIXTURE}/*)
set(expected "")
foreach(file IN LISTS files)
  file(STRINGS ${FIXTURE}/${file} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "// fault$")
      list(APPEND expected "${file}:${n}")
    endif()
  endforeach()
endforeach()
list(SORT expected)

if(NOT reported STREQUAL expected)
  set(missed ${expected})
  list(REMOVE_ITEM missed ${reported})
  set(extra ${reported})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "faults missed: ${missed}\nlines reported that keep to the layers: ${extra}\n"
                      "the check said:\n${err}")
endif()
list(LENGTH expected count)
message(STATUS "all ${count} planted faults reported, nothing else")
