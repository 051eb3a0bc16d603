# Configures targets/ in a scratch build folder: CMake must refuse it and
# name exactly the dependencies marked "# fault" there.
#   cmake -DSOURCE=<top of the tree> -DBUILD=<scratch folder> -P PlantedTargets.cmake
cmake_minimum_required(VERSION 3.25)

set(project ${CMAKE_CURRENT_LIST_DIR}/targets)
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${BUILD} -DCADENZ_SOURCE_DIR=${SOURCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "areas that break the layers configured:\n${out}${err}")
endif()

string(REGEX MATCHALL "[a-z_0-9]+ \\([a-z0-9/]+/\\) depends on [a-z_0-9]+" reported "${err}")
string(REGEX REPLACE " \\([a-z0-9/]+/\\) depends on " ">" reported "${reported}")
list(SORT reported)

file(STRINGS ${project}/CMakeLists.txt lines)
set(expected "")
foreach(line IN LISTS lines)
  if(line MATCHES "^cadenz_area\\(([a-z_0-9]+)")
    set(area ${CMAKE_MATCH_1})
  endif()
  if(line MATCHES "([a-z_0-9]+)\\)?  # fault$")
    list(APPEND expected "${area}>${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT expected)

if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "expected refusals: ${expected}\nreported: ${reported}\nCMake said:\n${err}")
endif()
list(LENGTH expected count)
message(STATUS "all ${count} planted dependencies refused, nothing else")
