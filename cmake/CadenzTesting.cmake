# Test helpers. On the win32 build the executables run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; discovery happens when CTest runs, after
# the test script has started the Wine server.
# The native build takes the system's GoogleTest (libgtest-dev, libgmock-dev);
# the win32 build compiles it from its sources for the cross compiler.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG QUIET)
endif()
if(NOT TARGET GTest::gmock OR NOT TARGET GTest::gtest_main)
  set(_gtest_src /usr/src/googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${_gtest_src} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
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
