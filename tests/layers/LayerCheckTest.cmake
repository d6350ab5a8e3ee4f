# Runs the layer check on small trees written below the build tree, each
# case one violation the check must name (or none).

set(_failures "")

# Writes the tree: one "<path under src/>[><included header>]" per file.
function(write_tree name)
  file(REMOVE_RECURSE ${WORK}/${name})
  foreach(_file ${ARGN})
    string(REPLACE ">" ";" _parts "${_file}")
    list(GET _parts 0 _path)
    set(_text "#pragma once\n\n#include <cstdint>\n")
    list(LENGTH _parts _count)
    if(_count GREATER 1)
      list(GET _parts 1 _include)
      string(APPEND _text "#include \"${_include}\"\n")
    endif()
    file(WRITE ${WORK}/${name}/src/${_path} "${_text}")
  endforeach()
endfunction()

# Runs the check; `expected` is empty for a pass, else a text the failure
# must show.
function(expect name expected)
  set(_args ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} ${_args} -P ${CHECKER}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  string(REGEX REPLACE "[ \t\r\n]+" " " _text "${_out}${_err}")
  if(expected STREQUAL "")
    if(NOT _result EQUAL 0)
      list(APPEND _failures "${name}: expected a pass, got: ${_text}")
    endif()
  elseif(_result EQUAL 0)
    list(APPEND _failures "${name}: expected a failure naming '${expected}', got a pass")
  else()
    string(FIND "${_text}" "${expected}" _at)
    if(_at EQUAL -1)
      list(APPEND _failures "${name}: the failure does not name '${expected}': ${_text}")
    endif()
  endif()
  set(_failures "${_failures}" PARENT_SCOPE)
endfunction()

# Includes that point down, inside a library and between libraries, and
# headers of other libraries, pass.
write_tree(down
  foundation/math/Numeric.h
  foundation/text/String.h>foundation/math/Numeric.h
  foundation/text/Utf8.h>foundation/text/String.h
  document/nodes/Node.h>foundation/text/String.h
  document/undo/Undo.h>document/nodes/Node.h
  dsp/resampler/Resampler.h>dsp/library/Ramps.h
  dsp/library/Ramps.h>foundation/math/Numeric.h
  files/audio/Flac.h>FLAC++/decoder.h)
expect(down "" -DVELMORA_SRC=${WORK}/down/src)

# Inside foundation, a lower folder includes a higher one.
write_tree(foundation_up
  foundation/math/Numeric.h>foundation/text/String.h
  foundation/text/String.h)
expect(foundation_up
  "src/foundation/math/Numeric.h includes \"foundation/text/String.h\": foundation/math (rank 1) uses foundation/text (rank 3)"
  -DVELMORA_SRC=${WORK}/foundation_up/src)

# Foundation includes a library above it.
write_tree(library_up
  foundation/text/String.h>document/nodes/Node.h
  document/nodes/Node.h)
expect(library_up "src/foundation/text/String.h includes \"document/nodes/Node.h\""
  -DVELMORA_SRC=${WORK}/library_up/src)

# Two libraries of the same rank include each other's headers.
write_tree(sideways
  files/options/Options.h>files/audio/Reader.h
  files/audio/Reader.h)
expect(sideways "files/options (rank 51) uses files/audio (rank 51), which is not below it"
  -DVELMORA_SRC=${WORK}/sideways/src)

# A folder the table does not know, as includer and as included.
write_tree(unknown
  widgets/Knob.h
  document/Node.h>widgets/Knob.h)
expect(unknown "src/widgets/Knob.h: its folder has no place" -DVELMORA_SRC=${WORK}/unknown/src)
expect(unknown_included "src/document/Node.h includes \"widgets/Knob.h\": src/widgets has no place"
  -DVELMORA_SRC=${WORK}/unknown/src)

# Links: down passes; up, sideways and a loop fail.
expect(links_down "" -DVELMORA_LINKS=dsp/resampler:dsp/library,files/audio:audio_io,document:foundation)
expect(links_up "foundation links document" -DVELMORA_LINKS=foundation:document)
expect(links_loop "model/song links model/instrument"
  -DVELMORA_LINKS=model/instrument:model/song,model/song:model/instrument)
expect(links_sideways "files/audio links files/options" -DVELMORA_LINKS=files/audio:files/options)

# A table whose top-level folders' bands interleave: "low" spans ranks 1 to
# 5 around "high" at 3. Inside one top-level folder any downward use passes;
# across them a use is refused even though it points down, by include and
# by link, since "low" could then use "high" back through low/top.
file(WRITE ${WORK}/interleaved.cmake "set(VELMORA_LAYERS low/base 1 high 3 low/top 5)\n")
write_tree(bands
  low/base/Base.h
  low/top/Top.h>low/base/Base.h
  high/Thing.h>low/base/Base.h)
expect(band_crossing
  "src/high/Thing.h includes \"low/base/Base.h\": high (rank 3) uses low/base (rank 1) across the bands of high/ (ranks 3 to 3) and low/ (ranks 1 to 5), which interleave"
  -DVELMORA_SRC=${WORK}/bands/src -DVELMORA_TABLE=${WORK}/interleaved.cmake)
expect(band_crossing_link "high links low/base: high (rank 3) uses low/base (rank 1) across the bands"
  -DVELMORA_LINKS=high:low/base -DVELMORA_TABLE=${WORK}/interleaved.cmake)
expect(band_inside "" -DVELMORA_LINKS=low/top:low/base -DVELMORA_TABLE=${WORK}/interleaved.cmake)
# The same folders with the bands apart pass.
file(WRITE ${WORK}/apart.cmake "set(VELMORA_LAYERS low/base 1 low/top 5 high 6)\n")
expect(bands_apart "" -DVELMORA_SRC=${WORK}/bands/src -DVELMORA_TABLE=${WORK}/apart.cmake)

# The table's rows go in rank order.
file(WRITE ${WORK}/unordered.cmake "set(VELMORA_LAYERS low/base 1 high 6 low/top 5)\n")
expect(table_order "lists low/top (rank 5) after high (rank 6): rows go in rank order"
  -DVELMORA_LINKS=low/top:low/base -DVELMORA_TABLE=${WORK}/unordered.cmake)

# The README's Layout lists every library (a folder whose CMakeLists.txt
# makes one) in rank order, one a line; sub-folders of a library need no
# line.
file(WRITE ${WORK}/libraries.cmake "set(VELMORA_LAYERS low 1 low/part 2 mid 3 high 5)\n")
file(REMOVE_RECURSE ${WORK}/libraries)
foreach(_library low low/part mid high)
  file(WRITE ${WORK}/libraries/src/${_library}/CMakeLists.txt "velmora_add_library(x DEPS y)\n")
endforeach()
file(WRITE ${WORK}/libraries/src/mid/inner/CMakeLists.txt "add_subdirectory(tsan)\n")
function(write_readme name)
  set(_text "# Title\n\nText.\n\n## Layout\n\nEach folder; one line:\n\n")
  foreach(_line ${ARGN})
    string(APPEND _text "- `${_line}`: what it holds\n")
  endforeach()
  string(APPEND _text "- `tests/`: the tests\n\n## Later\n\n- `src/high/`: not the Layout\n")
  file(WRITE ${WORK}/${name}.md "${_text}")
endfunction()
set(_tree -DVELMORA_SRC=${WORK}/libraries/src -DVELMORA_TABLE=${WORK}/libraries.cmake)
write_readme(readme_complete src/low/ src/low/part/ src/mid/ src/high/)
expect(readme_complete "" ${_tree} -DVELMORA_README=${WORK}/readme_complete.md)
write_readme(readme_missing src/low/ src/mid/ src/high/)
expect(readme_missing "readme_missing.md does not list the library src/low/part/ in its Layout"
  ${_tree} -DVELMORA_README=${WORK}/readme_missing.md)
# A line below the Layout does not count.
write_readme(readme_outside src/low/ src/low/part/ src/mid/)
expect(readme_outside "readme_outside.md does not list the library src/high/ in its Layout"
  ${_tree} -DVELMORA_README=${WORK}/readme_outside.md)
write_readme(readme_order src/low/ src/mid/ src/low/part/ src/high/)
expect(readme_order
  "readme_order.md lists src/low/part/ (rank 2) after src/mid/ (rank 3): its Layout goes in rank order"
  ${_tree} -DVELMORA_README=${WORK}/readme_order.md)
write_readme(readme_unknown src/low/ src/low/part/ src/mid/ src/gone/ src/high/)
expect(readme_unknown "readme_unknown.md lists src/gone/, which has no place in cmake/Layers.cmake"
  ${_tree} -DVELMORA_README=${WORK}/readme_unknown.md)

# And the tree itself, with the README's Layout.
expect(real_tree "" -DVELMORA_SRC=${REAL_SRC} -DVELMORA_README=${REAL_README})

if(_failures)
  list(JOIN _failures "\n" _text)
  message(FATAL_ERROR "${_text}")
endif()
message(STATUS "layer check: every case as expected")
