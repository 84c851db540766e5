# The layers the compiler holds. The layer table of docs/architecture.md is the one rule: it is
# read here (through scripts/check-includes --cmake) and each layer gets an include root of its
# own in the build tree, ${PROJECT_BINARY_DIR}/layers/<layer>/, holding links to the source
# folders of that layer and of the layers it may include, and nothing else. A library is
# compiled against its layer's root alone, so `#include "ui/popup_manager.h"` (or <...>) in a
# folder below ui finds no such file. Adding a folder or a layer to the table is all it takes:
# the next configure lays the roots anew.
#
# What a root cannot stop is checked by scripts/check-includes, which runs before any library
# compiles (target zf_check_includes): relative includes ("../ui/x.h" is found beside the file
# before any root is searched) and the third-party headers on the system path.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZF_LAYER_TABLE "${PROJECT_SOURCE_DIR}/docs/architecture.md")
set(ZF_CHECK_INCLUDES "${PROJECT_SOURCE_DIR}/scripts/check-includes")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${ZF_LAYER_TABLE}" "${ZF_CHECK_INCLUDES}")
execute_process(COMMAND "${Python3_EXECUTABLE}" "${ZF_CHECK_INCLUDES}" --root "${PROJECT_SOURCE_DIR}"
                        --cmake "${PROJECT_BINARY_DIR}/layers/layers.cmake"
                RESULT_VARIABLE zf_layers_result)
if(NOT zf_layers_result EQUAL 0)
  message(FATAL_ERROR "The layer table of docs/architecture.md could not be read (scripts/check-includes --cmake)")
endif()
include("${PROJECT_BINARY_DIR}/layers/layers.cmake")

# zf_include_root(NAME FOLDERS folder...): the folder ${PROJECT_BINARY_DIR}/layers/NAME with a
# link to each folder of src/ named (runtime/x as runtime/x), its path in ZF_ROOT_<NAME>.
function(zf_include_root name)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  set(root "${PROJECT_BINARY_DIR}/layers/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(folder IN LISTS ARG_FOLDERS)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${folder}")
      message(FATAL_ERROR "The layer table names src/${folder}/, which does not exist")
    endif()
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  set(ZF_ROOT_${name} "${root}" PARENT_SCOPE)
endfunction()

# The folders a layer's code may include: its own and those of the layers it may include.
function(zf_layer_folders layer out)
  if(NOT DEFINED ZF_LAYER_${layer}_FOLDERS)
    message(FATAL_ERROR "'${layer}' is not a layer of the table in docs/architecture.md")
  endif()
  set(folders ${ZF_LAYER_${layer}_FOLDERS})
  foreach(other IN LISTS ZF_LAYER_${layer}_ALLOWED)
    list(APPEND folders ${ZF_LAYER_${other}_FOLDERS})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The layer a folder belongs to, in OUT (empty when the table does not name it).
function(zf_layer_of folder out)
  set(found "")
  foreach(layer IN LISTS ZF_LAYERS)
    if(folder IN_LIST ZF_LAYER_${layer}_FOLDERS)
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS ZF_LAYERS)
  zf_layer_folders(${layer} folders)
  zf_include_root(${layer} FOLDERS ${folders})
endforeach()

# Every include of src/ follows the tables before anything compiles.
file(GLOB_RECURSE zf_all_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.hpp"
     "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.c" "${PROJECT_SOURCE_DIR}/src/*.inc")
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/layers/includes.checked"
  COMMAND "${Python3_EXECUTABLE}" "${ZF_CHECK_INCLUDES}" --root "${PROJECT_SOURCE_DIR}" --quiet
          --stamp "${PROJECT_BINARY_DIR}/layers/includes.checked"
  DEPENDS ${zf_all_sources} "${ZF_LAYER_TABLE}" "${ZF_CHECK_INCLUDES}"
  COMMENT "Checking the includes of src/ against the layer table of docs/architecture.md"
  VERBATIM)
add_custom_target(zf_check_includes DEPENDS "${PROJECT_BINARY_DIR}/layers/includes.checked")
