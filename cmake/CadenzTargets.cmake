# The areas of the tree as targets, on the layers of CadenzLayers.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/CadenzLayers.cmake)

# Sources include by the path from the top ("dsp/IIRFilter.h"). So that a
# target reaches only the folders it depends on, each folder's headers are
# found through a folder of the build tree that holds that folder alone, as
# a link to its sources; a target has its own folder's and, through its
# dependencies, theirs.
set(CADENZ_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layer-roots)

function(_cadenz_link source link)
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" _current)
    if(_current STREQUAL source)
      return()
    endif()
    file(REMOVE "${link}")
  elseif(IS_DIRECTORY "${link}")
    # Single links of an earlier configuration; removing them leaves the
    # sources alone.
    file(REMOVE_RECURSE "${link}")
  endif()
  get_filename_component(_dir "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  file(CREATE_LINK "${source}" "${link}" SYMBOLIC)
endfunction()

# cadenz_layer_include_root(FOLDER OUT): the include directory that reaches
# FOLDER's headers and no other folder's. A subfolder that is a folder of its
# own (platform/posix) stays out of its parent's.
function(cadenz_layer_include_root folder out)
  if(folder STREQUAL "include")
    set(${out} ${PROJECT_SOURCE_DIR}/include PARENT_SCOPE)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" _id)
  set(_root ${CADENZ_LAYER_ROOTS}/${_id})
  cadenz_layer_folders(_folders)
  set(_own "")
  foreach(_f IN LISTS _folders)
    if(_f MATCHES "^${folder}/([^/]+)$")
      list(APPEND _own ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT _own)
    _cadenz_link(${PROJECT_SOURCE_DIR}/${folder} ${_root}/${folder})
  else()
    # A link left by a configuration from before the subfolder had its own.
    if(IS_SYMLINK ${_root}/${folder})
      file(REMOVE ${_root}/${folder})
    endif()
    file(GLOB _entries CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
         ${PROJECT_SOURCE_DIR}/${folder}/*)
    foreach(_e IN LISTS _entries)
      if(NOT _e IN_LIST _own)
        _cadenz_link(${PROJECT_SOURCE_DIR}/${folder}/${_e} ${_root}/${folder}/${_e})
      endif()
    endforeach()
  endif()
  set(${out} ${_root} PARENT_SCOPE)
endfunction()

# cadenz_area(NAME [FOLDER folder] SOURCES... [DEPS targets...] [NEEDS targets...]):
# the object library of one folder (the calling one unless FOLDER says),
# an interface library when it has no sources. DEPS are what its sources
# include and call, checked against the layers; NEEDS are areas whose objects
# it calls without knowing them, the implementations of the interfaces it
# declares (presets/ needs the back ends in platform/). cadenz_link_areas
# brings both.
function(cadenz_area name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS;NEEDS" ${ARGN})
  if(NOT ARG_FOLDER)
    file(RELATIVE_PATH ARG_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  cadenz_layer_include_root(${ARG_FOLDER} _root)
  if(ARG_SOURCES)
    add_library(${name} OBJECT ${ARG_SOURCES})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${name} ${_scope} ${_root})
  if(ARG_DEPS)
    target_link_libraries(${name} ${_scope} ${ARG_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES CADENZ_FOLDER ${ARG_FOLDER}
    CADENZ_DEPS "${ARG_DEPS}" CADENZ_NEEDS "${ARG_NEEDS}")
  set_property(GLOBAL APPEND PROPERTY CADENZ_AREAS ${name})
endfunction()

# cadenz_area_closure(OUT targets... [DEPS_ONLY]): the areas among the
# targets and every area they depend on or (unless DEPS_ONLY) need, each once.
function(cadenz_area_closure out)
  set(_todo ${ARGN})
  set(_follow CADENZ_DEPS CADENZ_NEEDS)
  if("DEPS_ONLY" IN_LIST _todo)
    list(REMOVE_ITEM _todo DEPS_ONLY)
    set(_follow CADENZ_DEPS)
  endif()
  set(_done "")
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _done OR NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_folder ${_t} CADENZ_FOLDER)
    if(NOT _folder)
      continue()
    endif()
    list(APPEND _done ${_t})
    foreach(_p IN LISTS _follow)
      get_target_property(_more ${_t} ${_p})
      list(APPEND _todo ${_more})
    endforeach()
  endwhile()
  set(${out} ${_done} PARENT_SCOPE)
endfunction()

# cadenz_link_areas(TARGET [PUBLIC|PRIVATE] items...): links the items, and
# for each area among them every area it depends on or needs. Object
# libraries hand their objects only to the targets that name them, so a
# target names all of these. Areas reached only as needs give their objects
# and link dependencies but no include directories: the target does not
# know them. The targets that put areas together (the module, the tool)
# link implementations too, so only areas' DEPS are checked.
function(cadenz_link_areas target)
  set(_scope PRIVATE)
  set(_items ${ARGN})
  if(_items)
    list(GET _items 0 _first)
    if(_first MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
      set(_scope ${_first})
      list(POP_FRONT _items)
    endif()
  endif()
  cadenz_area_closure(_known ${_items} DEPS_ONLY)
  cadenz_area_closure(_all ${_items})
  set(_needed ${_all})
  if(_known)
    list(REMOVE_ITEM _needed ${_known})
  endif()
  target_link_libraries(${target} ${_scope} ${_items} ${_known})
  foreach(_area IN LISTS _needed)
    get_target_property(_type ${_area} TYPE)
    if(_type STREQUAL "OBJECT_LIBRARY")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${_area}>)
      target_link_libraries(${target} ${_scope} $<LINK_ONLY:${_area}>)
    endif()
  endforeach()
endfunction()

# Each area's DEPS against the layers, once every target exists.
function(_cadenz_check_area_links)
  get_property(_areas GLOBAL PROPERTY CADENZ_AREAS)
  foreach(_a IN LISTS _areas)
    get_target_property(_folder ${_a} CADENZ_FOLDER)
    get_target_property(_deps ${_a} CADENZ_DEPS)
    string(JOIN "|" _entry ${_a} ${_folder} ${_deps})
    set_property(GLOBAL APPEND PROPERTY CADENZ_LAYER_LINKS "${_entry}")
  endforeach()
  get_property(_links GLOBAL PROPERTY CADENZ_LAYER_LINKS)
  set(_faults "")
  foreach(_link IN LISTS _links)
    string(REPLACE "|" ";" _link "${_link}")
    list(POP_FRONT _link _target _from)
    foreach(_dep IN LISTS _link)
      if(NOT TARGET ${_dep})
        continue()
      endif()
      get_target_property(_to ${_dep} CADENZ_FOLDER)
      if(NOT _to)
        continue()
      endif()
      cadenz_layer_check(${_from} ${_to} _why)
      if(_why)
        list(APPEND _faults "  ${_target} (${_from}/) depends on ${_dep}: ${_why}")
      endif()
    endforeach()
  endforeach()
  if(_faults)
    string(REPLACE ";" "\n" _faults "${_faults}")
    message(FATAL_ERROR "targets that break the layers (cmake/CadenzLayers.cmake):\n${_faults}")
  endif()
endfunction()
cmake_language(DEFER CALL _cadenz_check_area_links)
