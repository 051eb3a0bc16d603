# Test helpers. On the win32 build the executables run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; discovery happens when CTest runs, after
# the test script has started the Wine server.
# GoogleTest through find_package on both builds. The native build finds
# the system's (libgtest-dev, libgmock-dev). No system package holds one for
# the cross compiler, so the win32 build first builds the system's sources
# (googletest) with its toolchain and installs them into this build tree,
# once, with the definitions the tests are compiled with.
if(CMAKE_CROSSCOMPILING)
  set(_gtest_prefix ${CMAKE_BINARY_DIR}/googletest-install)
  if(NOT EXISTS ${_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
    message(STATUS "GoogleTest for ${CMAKE_SYSTEM_NAME}: building it into ${_gtest_prefix}")
    set(_gtest_build ${CMAKE_BINARY_DIR}/googletest-build)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX"
              ${CMAKE_COMMAND} -S /usr/src/googletest -B ${_gtest_build}
              -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
              -DCMAKE_INSTALL_PREFIX=${_gtest_prefix} -DBUILD_GMOCK=ON
      COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${_gtest_build} --parallel
                    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${_gtest_build}
                    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  endif()
  find_package(GTest CONFIG REQUIRED PATHS ${_gtest_prefix} NO_DEFAULT_PATH)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Where the built plug-in library lies, for tests that load it as a host does.
set(CADENZ_LIBRARY_FILE $<TARGET_FILE:cadenz>)

# cadenz_add_test(NAME SOURCES... [LIBS targets...] [LABELS labels...] [PROPERTIES ctest properties...])
function(cadenz_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
                             ${PROJECT_SOURCE_DIR}/tests)
  cadenz_link_areas(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CADENZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CADENZ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(_labels ${CADENZ_PLATFORM} ${ARG_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${_labels}" TIMEOUT 600 ${ARG_PROPERTIES})
endfunction()
