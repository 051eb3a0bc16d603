# The layers of the source tree, written once: the build gives each area's
# target the include directories and dependencies these rules allow
# (cmake/CadenzTargets.cmake), and the layer test reads every source against
# them (cmake/CheckLayers.cmake). Plain CMake, so that a script reads it too.

# Lowest first. A folder includes its own headers and those of the folders on
# lower lines; a sibling on its own line only where listed below.
set(CADENZ_LAYERS
  "include core resources"
  "dsp clicks presets platform"
  "engine offline"
  "plugin ui"
  "lv2 tools")

# Folders of one platform's code. Every other folder is portable: it includes
# none of these and no system header of one platform. A subfolder stands on
# its parent's line and may include its parent (the interfaces it implements).
# lv2/ and tools/ are built on the native build only.
set(CADENZ_LAYER_PLATFORMS
  "platform/posix posix"
  "platform/win32 win32"
  "ui/win32 win32"
  "lv2 posix"
  "tools posix")

# System headers of one platform, which portable code does not include.
set(CADENZ_LAYER_PLATFORM_HEADERS
  "^(windows|winreg|winuser|winbase|commctrl|commdlg|shlobj|shellapi|objbase|io|direct|process|unistd|fcntl|dlfcn|pthread|poll|dirent|termios|(sys|linux|arpa|netinet)/[^ ]*)\\.h$")

# Siblings that know each other: "FROM TO", each with its reason.
set(CADENZ_LAYER_SIBLINGS
  # The boundary records of the public header.
  "core include"
  # The built-in sounds are module resources, found through platform/'s
  # interface (platform/ModuleResources.h).
  "clicks platform"
  # The data provider that clicks/DataProvider.h declares, on libsndfile (on
  # win32 the host's QvDataPr.dll).
  "platform/posix clicks"
  # The profile and registry back ends of the value store that presets/
  # declares (presets/ProfileAccess.h, presets/RegistryAccess.h).
  "platform/posix presets"
  "platform/win32 presets"
  # CreateSettingsWindow opens the settings page.
  "plugin ui")

# Single files allowed what their folder is not: "FILE include FOLDER" or
# "FILE friend CLASS". Each goes when the file stops needing it.
set(CADENZ_LAYER_FILE_EXCEPTIONS
  # The settings page's export, whose page exists on win32 only (_WIN32).
  "plugin/SettingsWindowExport.cpp include ui/win32")

# cadenz_layer_folders(OUT): every folder named above, subfolders included.
function(cadenz_layer_folders out)
  set(_all "")
  foreach(_line IN LISTS CADENZ_LAYERS)
    string(REPLACE " " ";" _line "${_line}")
    list(APPEND _all ${_line})
  endforeach()
  foreach(_entry IN LISTS CADENZ_LAYER_PLATFORMS)
    string(REPLACE " " ";" _entry "${_entry}")
    list(GET _entry 0 _folder)
    list(APPEND _all ${_folder})
  endforeach()
  list(REMOVE_DUPLICATES _all)
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# cadenz_layer_folder_of(PATH OUT): the layered folder that holds PATH (a path
# from the top of the tree), the deepest one named; empty outside them.
function(cadenz_layer_folder_of path out)
  cadenz_layer_folders(_folders)
  set(_found "")
  foreach(_folder IN LISTS _folders)
    string(LENGTH "${_folder}" _n)
    string(LENGTH "${_found}" _m)
    if((path STREQUAL _folder OR path MATCHES "^${_folder}/") AND _n GREATER _m)
      set(_found ${_folder})
    endif()
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# cadenz_layer_level(FOLDER OUT): FOLDER's line, 0 the lowest; a subfolder
# stands on its parent's.
function(cadenz_layer_level folder out)
  string(REGEX REPLACE "/.*" "" _top "${folder}")
  set(_level 0)
  foreach(_line IN LISTS CADENZ_LAYERS)
    string(REPLACE " " ";" _line "${_line}")
    if(_top IN_LIST _line)
      set(${out} ${_level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR _level "${_level} + 1")
  endforeach()
  message(FATAL_ERROR "${folder} is on no layer of cmake/CadenzLayers.cmake")
endfunction()

# cadenz_layer_platform(FOLDER OUT): posix or win32 for a platform's folder,
# empty for portable code.
function(cadenz_layer_platform folder out)
  set(${out} "" PARENT_SCOPE)
  foreach(_entry IN LISTS CADENZ_LAYER_PLATFORMS)
    string(REPLACE " " ";" _entry "${_entry}")
    list(GET _entry 0 _folder)
    list(GET _entry 1 _platform)
    if(folder STREQUAL _folder OR folder MATCHES "^${_folder}/")
      set(${out} ${_platform} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# cadenz_layer_check(FROM TO OUT): empty when code in folder FROM may know
# folder TO, otherwise the reason it may not.
function(cadenz_layer_check from to out)
  set(${out} "" PARENT_SCOPE)
  if(from STREQUAL to OR from MATCHES "^${to}/")
    return()
  endif()
  cadenz_layer_platform(${from} _from_platform)
  cadenz_layer_platform(${to} _to_platform)
  if(_to_platform AND NOT _to_platform STREQUAL _from_platform)
    if(_from_platform)
      set(${out} "${to}/ is ${_to_platform} code, ${from}/ is ${_from_platform} code" PARENT_SCOPE)
    else()
      set(${out} "${to}/ is ${_to_platform} code, ${from}/ is portable" PARENT_SCOPE)
    endif()
    return()
  endif()
  cadenz_layer_level(${from} _from_level)
  cadenz_layer_level(${to} _to_level)
  if(_to_level LESS _from_level)
    return()
  endif()
  if(_to_level GREATER _from_level)
    set(${out} "${to}/ is on a layer above ${from}/" PARENT_SCOPE)
    return()
  endif()
  foreach(_pair IN LISTS CADENZ_LAYER_SIBLINGS)
    string(REPLACE " " ";" _pair "${_pair}")
    list(GET _pair 0 _a)
    list(GET _pair 1 _b)
    if((from STREQUAL _a OR from MATCHES "^${_a}/") AND (to STREQUAL _b OR to MATCHES "^${_b}/"))
      return()
    endif()
  endforeach()
  set(${out} "${to}/ is a sibling of ${from}/ that it does not know" PARENT_SCOPE)
endfunction()

# cadenz_layer_file_allows(FILE KIND WHAT OUT): TRUE when FILE is listed as
# allowed to include folder WHAT (KIND include) or to befriend class WHAT
# (KIND friend).
function(cadenz_layer_file_allows file kind what out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(_entry IN LISTS CADENZ_LAYER_FILE_EXCEPTIONS)
    if(_entry STREQUAL "${file} ${kind} ${what}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
