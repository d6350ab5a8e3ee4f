# The layer check as a script:
#   cmake -DVELMORA_SRC=<src folder> [-DVELMORA_LINKS=<user>:<used>,...]
#         [-DVELMORA_README=<file>] [-DVELMORA_STAMP=<file>] [-DVELMORA_TABLE=<file>]
#         -P cmake/CheckLayers.cmake
# Checks the includes of every source below VELMORA_SRC and the given links
# (folders under src/) against cmake/Layers.cmake; fails on the first run
# that finds one pointing up or sideways. With VELMORA_README it also checks
# that the README's Layout lists every library below VELMORA_SRC in rank
# order. VELMORA_TABLE, a file that sets VELMORA_LAYERS, stands in for the
# table (the check's own test uses it).
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
if(VELMORA_TABLE)
  include(${VELMORA_TABLE})
  velmora_layer_index()
endif()

set(_errors "")
if(VELMORA_SRC)
  velmora_layer_check_includes(${VELMORA_SRC} _errors)
  if(VELMORA_README)
    velmora_layer_check_readme(${VELMORA_README} ${VELMORA_SRC} _errors)
  endif()
endif()
if(VELMORA_LINKS)
  string(REPLACE "," ";" _links "${VELMORA_LINKS}")
  foreach(_link ${_links})
    string(REPLACE ":" ";" _pair "${_link}")
    list(GET _pair 0 _user)
    list(GET _pair 1 _used)
    velmora_layer_check_use("${_user}" "${_used}" "${_user} links ${_used}" _errors)
  endforeach()
endif()
velmora_layer_report("${_errors}")
if(VELMORA_STAMP)
  file(TOUCH ${VELMORA_STAMP})
endif()
