# Cross-compiles the 32-bit Windows build with mingw-w64 (posix threads),
# linked against the Universal CRT and everything else static.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CADENZ_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CADENZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CADENZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CADENZ_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CADENZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The driver's own specs with msvcrt swapped for ucrt; regenerated in every
# try_compile directory, so the absolute path always exists.
set(_cadenz_specs "${CMAKE_BINARY_DIR}/ucrt.specs")
if(NOT EXISTS "${_cadenz_specs}")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
                  OUTPUT_VARIABLE _cadenz_specs_text RESULT_VARIABLE _cadenz_rc)
  if(NOT _cadenz_rc EQUAL 0)
    message(FATAL_ERROR "cannot read the specs of ${CMAKE_C_COMPILER}")
  endif()
  string(REPLACE "-lmsvcrt" "-lucrt" _cadenz_specs_text "${_cadenz_specs_text}")
  file(WRITE "${_cadenz_specs}" "${_cadenz_specs_text}")
endif()

set(CMAKE_C_FLAGS_INIT "-D_UCRT -msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-D_UCRT -msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_RC_FLAGS_INIT "-c 65001")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${_cadenz_specs} -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-specs=${_cadenz_specs} -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-specs=${_cadenz_specs} -static")
