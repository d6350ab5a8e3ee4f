# The layers of the tree: every folder under src/ that is a library, or one
# of foundation's folders, with its rank. Code includes and links only what
# ranks lower; folders of equal rank stay apart. A file nests in the longest
# folder of the table that holds it, and a folder under src/ missing from the
# table fails the check, so a new library starts by taking its place here.
# Used by the build (the link check when configuring, the include check as
# the target velmora_layers) and by the check's own test.
set(VELMORA_LAYERS
  # foundation, one library; its folders from the bottom up
  foundation/math 1
  foundation/memory 2
  foundation/text 3
  foundation/product 4
  foundation/threads 5
  foundation/files 6
  foundation/formats 7
  foundation/system 7
  foundation/net 8
  foundation 10
  # the host platform: the VST 2.4 binary interface and the shell's GUI
  # timer with the process-wide GUI-role lock
  platform 11
  platform/vst 11
  # above foundation alone
  # the application's clipboard slots, which the document models copy into
  plugin_shell/clipboard 11
  # the application's start state and event listeners, which file handling
  # listens to from below
  plugin_shell/application 12
  document 20
  audio_io 22
  dsp/library 20
  files/archive 20
  gui/platform 20
  document/interchange 21
  dsp/resampler 21
  gui/views 21
  gui/widgets 22
  gui/skins 23
  # the import option documents and the song views' preferences that own
  # their stored defaults: both made and read by file handling
  files/options 30
  editors/plugin_views/prefs 32
  # the handles scripts reach documents through, and the preset document
  # base: embedded in or derived by all three models
  scripting/handles 25
  # the device view factory's creator table, which the device registry
  # fills from below the views
  editors/device_chain/factory 26
  model/devices/presets 25
  # the device model: the song's tracks and the instrument's effect chains,
  # modulation sets and macros are made of its devices and parameters
  model/devices 27
  # the song's MIDI and OSC mapping documents, which hold the MIDI mappings
  # of device parameters
  audio_io/mapping 28
  # the player preferences and the engine's seam: the song model reads the
  # one and asks the other, and the engine above implements the seam
  player/engine/prefs 29
  # the two models built of devices, the instrument on the song
  model/song 30
  model/instrument 31
  # the audio file readers and the tools' registered importers: the file
  # handler above reads samples through the one and detects files for the
  # other
  files/audio 32
  scripting 32
  files 33
  # playing
  player/engine 40
  player/instrument 41
  devices/registry 42
  hosting 42
  devices/time_dynamics 43
  devices/modulation_character 43
  devices/compatibility 43
  gui/keybindings 44
  # editors
  editors/browser 50
  editors/device_chain 50
  editors/envelopes_presets 50
  editors/device_editors 51
  editors/instrument 52
  editors/phrase 52
  editors/sample 52
  editors/plugin_views 53
  # the plug-in shell base that the plug-in's document, engine and GUI
  # derive from
  plugin_shell/base 60
  # links them all
  plugin_shell 90
)

# The table's folder that holds `path` (relative to src/) and its rank;
# empty when none does.
function(velmora_layer_of path out_folder out_rank)
  set(_best "")
  set(_best_rank "")
  set(_table ${VELMORA_LAYERS})
  list(LENGTH _table _count)
  math(EXPR _last "${_count} - 1")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _j "${_i} + 1")
    list(GET _table ${_i} _folder)
    list(GET _table ${_j} _rank)
    string(LENGTH "${_folder}" _length)
    string(LENGTH "${_best}" _best_length)
    if((path STREQUAL _folder OR path MATCHES "^${_folder}/") AND _length GREATER _best_length)
      set(_best ${_folder})
      set(_best_rank ${_rank})
    endif()
  endforeach()
  set(${out_folder} "${_best}" PARENT_SCOPE)
  set(${out_rank} "${_best_rank}" PARENT_SCOPE)
endfunction()

# Appends to `errors` (a list in the caller) when `user` (a folder) may not
# use `used`: `what` names the use in the message.
function(velmora_layer_check_use user used what errors)
  velmora_layer_of("${user}" _uf _ur)
  velmora_layer_of("${used}" _df _dr)
  set(_list ${${errors}})
  if(NOT _uf)
    list(APPEND _list "${what}: src/${user} has no place in cmake/Layers.cmake")
  elseif(NOT _df)
    list(APPEND _list "${what}: src/${used} has no place in cmake/Layers.cmake")
  elseif(NOT _uf STREQUAL _df AND NOT _dr LESS _ur)
    list(APPEND _list "${what}: ${_uf} (rank ${_ur}) uses ${_df} (rank ${_dr}), which is not below it")
  endif()
  set(${errors} "${_list}" PARENT_SCOPE)
endfunction()

# Appends to `errors` every include of a folder at or above the includer's
# place among the sources below `root` (a src/ folder), and every source in
# a folder the table does not know.
function(velmora_layer_check_includes root errors)
  set(_list ${${errors}})
  file(GLOB_RECURSE _sources RELATIVE ${root} ${root}/*.h ${root}/*.cpp ${root}/*.h.in)
  list(SORT _sources)
  foreach(_source ${_sources})
    get_filename_component(_dir ${_source} DIRECTORY)
    velmora_layer_of("${_dir}" _own _own_rank)
    if(NOT _own)
      list(APPEND _list "src/${_source}: its folder has no place in cmake/Layers.cmake")
      continue()
    endif()
    file(STRINGS ${root}/${_source} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" _included "${_line}")
      get_filename_component(_included_dir ${_included} DIRECTORY)
      string(REGEX REPLACE "/.*$" "" _top "${_included}")
      velmora_layer_of("${_included_dir}" _used _used_rank)
      # Paths that start with no folder of src/ are other libraries' headers.
      if(NOT _used AND NOT IS_DIRECTORY ${root}/${_top})
        continue()
      endif()
      velmora_layer_check_use("${_dir}" "${_included_dir}" "src/${_source} includes \"${_included}\"" _list)
    endforeach()
  endforeach()
  set(${errors} "${_list}" PARENT_SCOPE)
endfunction()

function(velmora_layer_report errors)
  if(errors)
    list(JOIN errors "\n  " _text)
    message(FATAL_ERROR "Layers point down only; these don't:\n  ${_text}")
  endif()
endfunction()
