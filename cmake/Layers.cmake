# The layers of the tree: every folder under src/ that is a library, or one
# of foundation's folders, with its rank, listed in rank order. Code
# includes and links only what ranks lower; folders of equal rank stay
# apart. A file nests in the longest folder of the table that holds it, and
# a folder under src/ missing from the table fails the check, so a new
# library starts by taking its place here.
# The rows of one top-level folder form its band, from its lowest rank to
# its highest. A use across top-level folders goes from the user's band to
# a band wholly below it, so bands never interleave and the top-level
# folders use each other one way only: the folder tree shows the layers. A
# piece that a lower layer needs lives in the lowest top-level folder that
# uses it; a sub-folder organises, it never ranks outside its parent's band.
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
  # the file formats (RIFF, RTF, the database, zip) and the system services
  foundation/formats 7
  foundation/system 7
  foundation/net 8
  # the application's start state, its events with their queue and the GUI
  # timers, and the clipboard slots, which file handling and the platform
  # layers listen to and the document models copy into; the key and mouse
  # events carry keys of the document core and windows, so they live with
  # the windows in gui/platform
  foundation/application 9
  foundation 10
  # the host platform: the VST 2.4 binary interface and the shell's GUI
  # timer with the process-wide GUI-role lock
  platform 11
  platform/vst 11
  # documents, with the handles scripts reach them through
  document 20
  document/interchange 21
  # the Lua engine and its binding layer, which every script owner links
  # (the mapping scripts, the devices, the tools), and the tools' file
  # import hooks, which the file handler reads
  scripting/engine 22
  # the tool bundles and the Lua interface of a running tool
  scripting/tools 23
  scripting 24
  dsp/library 25
  dsp/resampler 26
  audio_io 27
  # plug-in hosting: the interface the device model holds plug-ins through,
  # the host preferences, the host with its caches and plug-in kinds, and
  # the in-process VST 2 wrapper, which fills the host's creator slot; the
  # bridge to plug-ins in server processes (its wire format and client,
  # which fills the host's bridge slot) and the server program, which hosts
  # its plug-in with the in-process wrapper; the plug-ins' editor objects,
  # which the wrappers own and whose GUI the gui band lends them
  hosting/api 28
  hosting/plugin 28
  hosting 29
  hosting/editors 29
  hosting/vst 30
  hosting/bridge 30
  hosting/server 31
  # the GUI toolkit, which knows no model: the platform's folders from the
  # bottom up (images, surfaces, fonts, the key and mouse events, the
  # application-level windows with their seams), then its libraries
  gui/platform/image 32
  gui/platform/surface 33
  gui/platform/fonts 34
  gui/platform/events 34
  # with the pixel-copy surface's text and mask loading, which ask the graph
  # port, and the events' constructors, which hold their window weakly
  gui/platform/windows 35
  gui/platform 36
  # the drawing device on X11: surfaces, images and presentation
  gui/platform/graphport 37
  # the platform windows on X11 with their keyboard and cursors (the X
  # display connection itself is the host platform's, in platform/x11)
  gui/platform/x11 37
  # the system clipboard's selections, the transfers of the clipboard slots
  gui/platform/clipboard 37
  # the editor windows of hosted plug-ins, with their status bar
  gui/platform/plugin_editors 38
  # the skin core (theme colours, textures, the skin object and its drawing
  # primitives) and the key-binding registry with the key names, which
  # menus show beside their entries
  gui/skins 39
  gui/keybindings 39
  # the view tree, controls, lists and menus with linked view values,
  # scroll bars and scrollers, the drag-content base, and the makers the
  # widgets fill
  gui/views 40
  gui/widgets 41
  # pages made of widgets: the theme browser and page with the pages'
  # layout factories, then the keyboard preferences page built of them
  gui/skins/pages 42
  gui/keybindings/pages 43
  # the models: the preset document base all three derive from, the device
  # model whose devices and parameters the song and the instrument are made
  # of, the song's MIDI and OSC mapping documents, and what the models know
  # of playback (the player preferences and the seam the engine fills)
  model/devices/presets 45
  model/devices 46
  model/mapping 47
  model/playback 48
  model/song 49
  model/instrument 50
  # the audio file readers and the option documents below the file handler
  files/audio 51
  files/options 51
  files 52
  # playing
  player/engine 53
  player/instrument 54
  # the script devices, which the registry's start hook registers
  devices/scripting 55
  devices/registry 56
  devices/time_dynamics 57
  devices/modulation_character 57
  devices/compatibility 57
  # the editors: the disk browser and the envelope and preset views; the
  # small views several editors show (piano, computer keyboard, track
  # identicons, mixer meter); the device chain views and the device
  # editors; the sample, instrument and phrase editors (the phrase editor
  # shows the instrument's keyzone map); the plug-in's own frame views
  editors/browser 60
  editors/envelopes_presets 60
  editors/small_views 61
  editors/device_chain 62
  editors/device_editors 63
  editors/sample 64
  # the keyzone map and the hooks that switch the sample panes
  editors/instrument/keyzones 65
  # the instrument editor's body holds the panes' views
  editors/instrument 66
  editors/phrase 66
  # the sample pane beside the body: the sample list and properties, which
  # follow the body's panes and keyzone selection
  editors/instrument/samples 67
  # the phrase grid beside the phrase editor, whose previews it starts
  editors/phrase/grid 67
  # the macro knobs and the mappings dialog, which the global properties
  # bar places
  editors/instrument/macros 67
  # the Effects pane: the sample FX mixer, which reads the sample list's
  # selection
  editors/instrument/effects 68
  # the phrase keymap under the editor, which takes phrases from the grid
  editors/phrase/keymap 68
  # the Modulation pane: the matrix, which reads the sample list's
  # selection; what the modulation device views share
  editors/instrument/modulation 68
  editors/plugin_views 69
  # the application object of an instance
  plugin_shell/framework 70
  # the application's song-views layer: what it opens of the files given
  plugin_shell/song_views 71
  # the plug-in shell base that the plug-in's document, engine and GUI
  # derive from
  plugin_shell/base 72
  # links them all
  plugin_shell 90
  # the plug-in server program: the server with the GUI its editor window
  # needs, which it lends the server through the seams
  plugin_shell/server 91
  # the plug-in's own application, document, engine, MIDI router and
  # process start, which fill the entry's parts, and the module itself
  plugin_shell/plugin 95
)

# Indexes the table: VELMORA_RANK_<folder> for each row, and for each
# top-level folder its band, VELMORA_BAND_LOW_<top> to VELMORA_BAND_HIGH_<top>.
# A table whose rows step down in rank fails, naming the row.
macro(velmora_layer_index)
  foreach(_velmora_name ${VELMORA_LAYER_INDEX_NAMES})
    unset(${_velmora_name})
  endforeach()
  set(VELMORA_LAYER_INDEX_NAMES "")
  set(_velmora_table ${VELMORA_LAYERS})
  set(_velmora_previous "")
  set(_velmora_previous_rank 0)
  set(VELMORA_LAYER_TABLE_ERRORS "")
  list(LENGTH _velmora_table _velmora_count)
  math(EXPR _velmora_last "${_velmora_count} - 1")
  foreach(_velmora_i RANGE 0 ${_velmora_last} 2)
    math(EXPR _velmora_j "${_velmora_i} + 1")
    list(GET _velmora_table ${_velmora_i} _velmora_folder)
    list(GET _velmora_table ${_velmora_j} _velmora_rank)
    if(_velmora_rank LESS _velmora_previous_rank)
      list(APPEND VELMORA_LAYER_TABLE_ERRORS
        "cmake/Layers.cmake lists ${_velmora_folder} (rank ${_velmora_rank}) after ${_velmora_previous} (rank ${_velmora_previous_rank}): rows go in rank order")
    endif()
    set(_velmora_previous ${_velmora_folder})
    set(_velmora_previous_rank ${_velmora_rank})
    set(VELMORA_RANK_${_velmora_folder} ${_velmora_rank})
    string(REGEX REPLACE "/.*$" "" _velmora_top "${_velmora_folder}")
    list(APPEND VELMORA_LAYER_INDEX_NAMES VELMORA_RANK_${_velmora_folder}
      VELMORA_BAND_LOW_${_velmora_top} VELMORA_BAND_HIGH_${_velmora_top})
    if(NOT DEFINED VELMORA_BAND_LOW_${_velmora_top} OR _velmora_rank LESS VELMORA_BAND_LOW_${_velmora_top})
      set(VELMORA_BAND_LOW_${_velmora_top} ${_velmora_rank})
    endif()
    if(NOT DEFINED VELMORA_BAND_HIGH_${_velmora_top} OR _velmora_rank GREATER VELMORA_BAND_HIGH_${_velmora_top})
      set(VELMORA_BAND_HIGH_${_velmora_top} ${_velmora_rank})
    endif()
  endforeach()
endmacro()
velmora_layer_index()

# The table's folder that holds `path` (relative to src/) and its rank;
# empty when none does.
function(velmora_layer_of path out_folder out_rank)
  set(_path "${path}")
  while(NOT _path STREQUAL "" AND NOT DEFINED VELMORA_RANK_${_path})
    string(FIND "${_path}" "/" _slash REVERSE)
    if(_slash EQUAL -1)
      set(_path "")
    else()
      string(SUBSTRING "${_path}" 0 ${_slash} _path)
    endif()
  endwhile()
  set(${out_folder} "${_path}" PARENT_SCOPE)
  if(_path STREQUAL "")
    set(${out_rank} "" PARENT_SCOPE)
  else()
    set(${out_rank} "${VELMORA_RANK_${_path}}" PARENT_SCOPE)
  endif()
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
  else()
    string(REGEX REPLACE "/.*$" "" _ut "${_uf}")
    string(REGEX REPLACE "/.*$" "" _dt "${_df}")
    set(_ulow ${VELMORA_BAND_LOW_${_ut}})
    set(_dhigh ${VELMORA_BAND_HIGH_${_dt}})
    if(NOT _ut STREQUAL _dt AND NOT _dhigh LESS _ulow)
      list(APPEND _list "${what}: ${_uf} (rank ${_ur}) uses ${_df} (rank ${_dr}) across the bands of ${_ut}/ (ranks ${_ulow} to ${VELMORA_BAND_HIGH_${_ut}}) and ${_dt}/ (ranks ${VELMORA_BAND_LOW_${_dt}} to ${_dhigh}), which interleave: ${_dt}/ must rank wholly below ${_ut}/")
    endif()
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

# Appends to `errors` every library below `root` (a folder whose
# CMakeLists.txt makes one with velmora_add_library) that the "Layout"
# section of `readme` does not list as "- `src/<folder>/`", and every listed
# folder that comes before one ranked lower: the Layout lists the libraries
# one a line in rank order.
function(velmora_layer_check_readme readme root errors)
  set(_list ${${errors}})
  get_filename_component(_name ${readme} NAME)
  file(READ ${readme} _text)
  string(FIND "${_text}" "\n## Layout\n" _start)
  if(_start EQUAL -1)
    list(APPEND _list "${_name} has no section \"Layout\"")
    set(${errors} "${_list}" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${_text}" ${_start} -1 _layout)
  string(SUBSTRING "${_layout}" 1 -1 _rest)
  string(FIND "${_rest}" "\n## " _end)
  if(NOT _end EQUAL -1)
    string(SUBSTRING "${_rest}" 0 ${_end} _layout)
  endif()
  string(REGEX MATCHALL "\n- `src/[^`]*/`" _entries "${_layout}")
  set(_listed "")
  set(_previous "")
  set(_previous_rank 0)
  foreach(_entry ${_entries})
    string(REGEX REPLACE "^\n- `src/(.*)/`$" "\\1" _folder "${_entry}")
    list(APPEND _listed ${_folder})
    velmora_layer_of("${_folder}" _place _rank)
    if(NOT _place)
      list(APPEND _list "${_name} lists src/${_folder}/, which has no place in cmake/Layers.cmake")
      continue()
    endif()
    if(_rank LESS _previous_rank)
      list(APPEND _list "${_name} lists src/${_folder}/ (rank ${_rank}) after src/${_previous}/ (rank ${_previous_rank}): its Layout goes in rank order")
    endif()
    set(_previous ${_folder})
    set(_previous_rank ${_rank})
  endforeach()
  file(GLOB_RECURSE _makers RELATIVE ${root} ${root}/*/CMakeLists.txt)
  list(SORT _makers)
  foreach(_maker ${_makers})
    file(STRINGS ${root}/${_maker} _adds REGEX "velmora_add_library\\(")
    if(_adds)
      get_filename_component(_folder ${_maker} DIRECTORY)
      # list(FIND), not IN_LIST: the check also runs as a script without
      # the policies of the project.
      list(FIND _listed "${_folder}" _at)
      if(_at EQUAL -1)
        list(APPEND _list "${_name} does not list the library src/${_folder}/ in its Layout")
      endif()
    endif()
  endforeach()
  set(${errors} "${_list}" PARENT_SCOPE)
endfunction()

function(velmora_layer_report errors)
  set(errors ${VELMORA_LAYER_TABLE_ERRORS} ${errors})
  if(errors)
    list(JOIN errors "\n  " _text)
    message(FATAL_ERROR "Layers point down only; these don't:\n  ${_text}")
  endif()
endfunction()
