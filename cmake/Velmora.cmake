# Build conventions shared by every subsystem.

set(VELMORA_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

add_library(velmora_options INTERFACE)
target_include_directories(velmora_options INTERFACE ${VELMORA_SRC_ROOT})
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(velmora_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
find_package(Threads REQUIRED)

# Unity builds: each library and test program compiles its sources in
# batches of a few files, so that a batch parses the shared headers and
# emits their inline code once instead of once a file. The files of one
# target therefore share a batch's scope: names in unnamed namespaces and
# file-level helpers must differ between them. A file that cannot share a
# batch is listed in its sources.cmake under VELMORA_UNITY_EXCLUDED.
option(VELMORA_UNITY "Compile libraries and tests in unity batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files in one unity batch")
# Test programs parse the same test and library headers in every batch and
# emit the same inline code, which the sanitized tree then instruments:
# twice the files a batch cut a sixth of their compile time. A test folder
# whose files clash in larger batches, or whose larger batches cost more,
# keeps eight (velmora_add_test's UNITY_BATCH_SIZE). The ThreadSanitizer
# tree keeps VELMORA_UNITY_BATCH_SIZE for every program: it shares other
# support sources, so its batches hold other files.
set(VELMORA_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Source files in one unity batch of a test program")

# The test trees link many programs: mold links them in a fraction of the
# time and CPU of the default linker.
find_program(VELMORA_MOLD mold)
if(VELMORA_MOLD)
  add_link_options(-fuse-ld=mold)
  # Not -z keep-text-section-prefix for every link: the separate hot and
  # rarely run sections cost a test program 2.5 MiB more resident memory.
  # The plug-in module alone links with it.
endif()

# Release objects keep each function and datum in a section of its own, so
# that the plug-in module's link drops what nothing reaches and a process
# reads fewer pages of code.
# The module is position independent, so without the last flag every call to
# a function with external linkage stays a call, even within one object, in
# case another library interposes it; none does, and the block path is made
# of many small calls.
target_compile_options(velmora_options INTERFACE
  $<$<CONFIG:Release>:-ffunction-sections -fdata-sections -fno-semantic-interposition>)

if(VELMORA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_san})
  target_link_options(velmora_options INTERFACE ${_san})
  # Sanitized programs carry millions of relocated check records; linked
  # position dependent they lose the dynamic relocations, a third of their
  # size, which keeps the test tree within a small machine's disk.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()
# Line tables only in the sanitizer trees: their reports still name file
# and line, while objects, archives and links shrink.
if(VELMORA_SANITIZE OR VELMORA_TSAN)
  target_compile_options(velmora_options INTERFACE $<$<CONFIG:Debug>:-g1>)
endif()
if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang's libFuzzer: configure with CXX=clang++ (scripts/fuzz does)")
  endif()
  # Coverage feedback from every library; the fuzz programs link libFuzzer.
  target_compile_options(velmora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(VELMORA_TSAN)
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_tsan})
  target_link_options(velmora_options INTERFACE ${_tsan})
endif()

# Collects the sources named by the sources.cmake files below the current
# folder; each file appends to VELMORA_SOURCES paths relative to itself,
# and to VELMORA_UNITY_EXCLUDED the ones that must not share a unity batch.
# Sub-folders with a CMakeLists.txt of their own are separate targets and
# are skipped.
macro(_velmora_collect_sources out)
  set(${out} "")
  set(_excluded "")
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sources.cmake)
  list(SORT _lists)
  foreach(_list ${_lists})
    get_filename_component(_up ${_list} DIRECTORY)
    set(_own TRUE)
    while(NOT _up STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      if(EXISTS ${_up}/CMakeLists.txt)
        set(_own FALSE)
        break()
      endif()
      get_filename_component(_up ${_up} DIRECTORY)
    endwhile()
    if(NOT _own)
      continue()
    endif()
    set(VELMORA_SOURCES "")
    set(VELMORA_UNITY_EXCLUDED "")
    include(${_list})
    get_filename_component(_dir ${_list} DIRECTORY)
    foreach(_s ${VELMORA_SOURCES})
      list(APPEND ${out} ${_dir}/${_s})
    endforeach()
    foreach(_s ${VELMORA_UNITY_EXCLUDED})
      list(APPEND _excluded ${_dir}/${_s})
    endforeach()
  endforeach()
  if(_excluded)
    set_source_files_properties(${_excluded} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endmacro()

# Compiles a target's sources in unity batches (see VELMORA_UNITY), once
# the folder's CMakeLists.txt has set every source property. The batch files
# include the sources by paths relative to themselves, so that a batch
# compiles to the same cache entry in every checkout. Sources with compile
# options or definitions of their own stay alone.
function(_velmora_unity target)
  if(VELMORA_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmora_unity_batches ${target})")
  endif()
endfunction()

function(_velmora_unity_batches target)
  get_target_property(_size ${target} VELMORA_UNITY_BATCH_SIZE)
  if(NOT _size)
    set(_size ${VELMORA_UNITY_BATCH_SIZE})
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_home ${target} SOURCE_DIR)
  get_target_property(_out ${target} BINARY_DIR)
  set(_kept "")
  set(_batched "")
  foreach(_s ${_sources})
    get_filename_component(_path ${_s} ABSOLUTE BASE_DIR ${_home})
    get_source_file_property(_skip ${_s} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(_options ${_s} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(_definitions ${_s} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(_path MATCHES "\\.cpp$" AND NOT _skip AND NOT _options AND NOT _definitions)
      list(APPEND _batched ${_path})
    else()
      list(APPEND _kept ${_s})
    endif()
  endforeach()
  set(_dir ${_out}/${target}_batches)
  list(LENGTH _batched _count)
  set(_index 0)
  set(_batch 0)
  while(_index LESS _count)
    set(_text "// Generated: one unity batch of ${target}.\n")
    foreach(_n RANGE 1 ${_size})
      if(_index LESS _count)
        list(GET _batched ${_index} _path)
        file(RELATIVE_PATH _relative ${_dir} ${_path})
        string(APPEND _text "#include \"${_relative}\"\n")
        math(EXPR _index "${_index} + 1")
      endif()
    endforeach()
    set(_file ${_dir}/batch_${_batch}.cpp)
    # Rewritten only when it changes, so that configuring again rebuilds nothing.
    set(_old "")
    if(EXISTS ${_file})
      file(READ ${_file} _old)
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_file} "${_text}")
    endif()
    list(APPEND _kept ${_file})
    math(EXPR _batch "${_batch} + 1")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept})
endfunction()

# velmora_add_library(<name> DEPS <libs...>)
# One static library per subsystem folder, its sources listed in the
# sources.cmake files of the folder and its sub-folders.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _velmora_collect_sources(_all)
  add_library(${name} STATIC ${_all})
  _velmora_unity(${name})
  target_link_libraries(${name} PUBLIC velmora_options ${ARG_DEPS})
  file(RELATIVE_PATH _folder ${VELMORA_SRC_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET ${name} PROPERTY VELMORA_FOLDER ${_folder})
  set_property(GLOBAL APPEND PROPERTY VELMORA_LIBRARIES ${name})
endfunction()

# velmora_check_layers()
# Called once after every library is made: a library that links, or a
# source that includes, one at or above its own place in cmake/Layers.cmake
# or across the bands of top-level folders stops the configuration, and the
# target velmora_layers (part of every build) checks the includes of src/
# again whenever a source changes.
function(velmora_check_layers)
  get_property(_libraries GLOBAL PROPERTY VELMORA_LIBRARIES)
  set(_errors "")
  foreach(_library ${_libraries})
    get_property(_folder TARGET ${_library} PROPERTY VELMORA_FOLDER)
    velmora_layer_of("${_folder}" _place _rank)
    if(NOT _place)
      list(APPEND _errors "library ${_library}: src/${_folder} has no place in cmake/Layers.cmake")
      continue()
    endif()
    get_property(_links TARGET ${_library} PROPERTY LINK_LIBRARIES)
    foreach(_link ${_links})
      if(_link IN_LIST _libraries)
        get_property(_used TARGET ${_link} PROPERTY VELMORA_FOLDER)
        velmora_layer_check_use("${_folder}" "${_used}" "library ${_library} links ${_link}" _errors)
      endif()
    endforeach()
  endforeach()
  velmora_layer_check_includes(${VELMORA_SRC_ROOT} _errors)
  velmora_layer_report("${_errors}")

  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${VELMORA_SRC_ROOT}/*.h ${VELMORA_SRC_ROOT}/*.cpp ${VELMORA_SRC_ROOT}/*.h.in)
  set(_stamp ${CMAKE_BINARY_DIR}/velmora_layers.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DVELMORA_SRC=${VELMORA_SRC_ROOT} -DVELMORA_STAMP=${_stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${_sources} ${CMAKE_SOURCE_DIR}/cmake/Layers.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that includes point down the layers"
    VERBATIM)
  add_custom_target(velmora_layers ALL DEPENDS ${_stamp})
endfunction()

# velmora_add_xvfb_test(<test> <program> SCREEN <width>x<height>x<depth>
#                       [ARGS <arguments...>] [ENVIRONMENT <assignments...>])
# Runs a test program on a virtual X server of its own, for the X11 glue
# and the real-X roads: labelled "xvfb", one such test at a time, with a
# temporary folder named after the test.
function(velmora_add_xvfb_test test program)
  cmake_parse_arguments(ARG "" "SCREEN" "ARGS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${test}
    # -noreset: a server resetting after one test's last client leaves
    # refuses or drops the next test's connection, or misses the reset
    # when that connection comes first.
    COMMAND xvfb-run -a -s "-noreset -screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${program}> ${ARG_ARGS})
  set(_environment "VELMORA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${test}" ${ARG_ENVIRONMENT})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "${_environment}"
    LABELS "xvfb"
    # Parallel "xvfb-run -a" calls can pick the same display number.
    RESOURCE_LOCK xvfb)
endfunction()

# velmora_copy_pattern_fonts(<program> [<skin folder>])
# The skin's pattern font settings and the monospaced face they name, copied
# into a test program's skin (its resource folder's unless given) as the
# plug-in's build copies them, for programs that build the phrase editor.
function(velmora_copy_pattern_fonts program)
  set(_fonts $<TARGET_FILE_DIR:${program}>/${program}.res/Skin/Fonts)
  if(ARGC GREATER 1)
    set(_fonts ${ARGV1}/Fonts)
  endif()
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_fonts}
    COMMAND ${CMAKE_COMMAND} -E copy
      ${CMAKE_SOURCE_DIR}/src/plugin_shell/plugin/Resources/Skin/Fonts/PatternConfig.xml
      /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ${_fonts})
endfunction()

# Test sources that several test programs of this tree list (shared
# support, and suites the ThreadSanitizer programs take from their parent
# folder) compile once, into an object library per source that those
# programs link, rather than once per program: an object library keeps
# every object, so tests and static initialisers stay linked. The library
# compiles with the first program's libraries, flags and include folders but
# none of the programs' own definitions, so a source that names one of its
# program's definitions stays in that program. Then each program is
# batched (see VELMORA_UNITY).
function(_velmora_share_test_sources)
  get_property(_programs GLOBAL PROPERTY VELMORA_TEST_PROGRAMS)
  set(_shared_paths "")
  foreach(_program ${_programs})
    # The ThreadSanitizer tree builds only its own suites.
    get_target_property(_tsan ${_program} VELMORA_TSAN_SUITE)
    if(VELMORA_TSAN AND NOT _tsan)
      continue()
    endif()
    get_target_property(_sources ${_program} SOURCES)
    get_target_property(_home ${_program} SOURCE_DIR)
    get_target_property(_definitions ${_program} COMPILE_DEFINITIONS)
    set(_names "")
    foreach(_d ${_definitions})
      if(_d MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND _names ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(_s ${_sources})
      get_filename_component(_path ${_s} ABSOLUTE BASE_DIR ${_home})
      string(FIND ${_path} "${CMAKE_SOURCE_DIR}/tests/" _at)
      if(NOT _at EQUAL 0 OR NOT _path MATCHES "\\.cpp$")
        continue()
      endif()
      get_source_file_property(_options ${_s} TARGET_DIRECTORY ${_program} COMPILE_OPTIONS)
      get_source_file_property(_own ${_s} TARGET_DIRECTORY ${_program} COMPILE_DEFINITIONS)
      if(_options OR _own)
        continue()
      endif()
      if(_names)
        file(READ ${_path} _text)
        set(_uses FALSE)
        foreach(_n ${_names})
          if(_text MATCHES "[^A-Za-z0-9_]${_n}[^A-Za-z0-9_]")
            set(_uses TRUE)
          endif()
        endforeach()
        if(_uses)
          continue()
        endif()
      endif()
      string(MD5 _key ${_path})
      if(NOT DEFINED _users_${_key})
        list(APPEND _shared_paths ${_path})
        set(_users_${_key} "")
      endif()
      list(APPEND _users_${_key} "${_program}|${_s}")
    endforeach()
  endforeach()

  foreach(_path ${_shared_paths})
    string(MD5 _key ${_path})
    list(LENGTH _users_${_key} _count)
    if(_count LESS 2)
      continue()
    endif()
    file(RELATIVE_PATH _relative ${CMAKE_SOURCE_DIR}/tests ${_path})
    string(REGEX REPLACE "\\.cpp$" "" _library ${_relative})
    string(MAKE_C_IDENTIFIER "test_support_${_library}" _library)
    add_library(${_library} OBJECT ${_path})
    set(_first "")
    foreach(_use ${_users_${_key}})
      string(REPLACE "|" ";" _use "${_use}")
      list(GET _use 0 _program)
      list(GET _use 1 _s)
      if(NOT _first)
        set(_first ${_program})
        # Imported targets of a test folder are not seen from here.
        get_target_property(_links ${_program} LINK_LIBRARIES)
        foreach(_link ${_links})
          if(TARGET ${_link})
            target_link_libraries(${_library} PRIVATE ${_link})
          endif()
        endforeach()
      endif()
      # A program keeps at least one source of its own.
      get_target_property(_sources ${_program} SOURCES)
      list(REMOVE_ITEM _sources ${_s})
      if(_sources)
        set_property(TARGET ${_program} PROPERTY SOURCES ${_sources})
        target_link_libraries(${_program} PRIVATE ${_library})
      endif()
    endforeach()
  endforeach()

  if(VELMORA_UNITY)
    foreach(_program ${_programs})
      _velmora_unity_batches(${_program})
    endforeach()
  endif()
endfunction()

# velmora_add_test(<name> DEPS <libs...> [LABELS <labels...>]
#                   [UNITY_BATCH_SIZE <files>])
# One GoogleTest executable per subsystem, sources from sources.cmake files
# below the current test folder, registered as one CTest test. Suites
# labelled "tsan" are also built by the target velmora_tsan_tests, so the
# ThreadSanitizer tree builds them alone and runs them by the label.
# Batches take VELMORA_TEST_UNITY_BATCH_SIZE files unless given.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "" "UNITY_BATCH_SIZE" "DEPS;LABELS" ${ARGN})
  _velmora_collect_sources(_all)
  if(NOT _all)
    return()
  endif()
  add_executable(${name} ${_all})
  if(NOT ARG_UNITY_BATCH_SIZE)
    set(ARG_UNITY_BATCH_SIZE ${VELMORA_TEST_UNITY_BATCH_SIZE})
  endif()
  if(NOT VELMORA_TSAN)
    set_property(TARGET ${name} PROPERTY VELMORA_UNITY_BATCH_SIZE ${ARG_UNITY_BATCH_SIZE})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock velmora_test_main)
  # Support sources are shared and batches made once every program is known.
  get_property(_programs GLOBAL PROPERTY VELMORA_TEST_PROGRAMS)
  if(NOT _programs)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmora_share_test_sources)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_PROGRAMS ${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMORA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${name}"
    LABELS "${ARG_LABELS}")
  if("tsan" IN_LIST ARG_LABELS)
    if(NOT TARGET velmora_tsan_tests)
      add_custom_target(velmora_tsan_tests)
    endif()
    add_dependencies(velmora_tsan_tests ${name})
    set_property(TARGET ${name} PROPERTY VELMORA_TSAN_SUITE TRUE)
  endif()
endfunction()
