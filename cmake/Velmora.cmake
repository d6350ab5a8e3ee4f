# Build conventions shared by every subsystem.

set(VELMORA_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

add_library(velmora_options INTERFACE)
target_include_directories(velmora_options INTERFACE ${VELMORA_SRC_ROOT})
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(velmora_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
find_package(Threads REQUIRED)

if(VELMORA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(velmora_options INTERFACE ${_san})
  target_link_options(velmora_options INTERFACE ${_san})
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
# folder; each file appends to VELMORA_SOURCES paths relative to itself.
# Sub-folders with a CMakeLists.txt of their own are separate targets and
# are skipped.
macro(_velmora_collect_sources out)
  set(${out} "")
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
    include(${_list})
    get_filename_component(_dir ${_list} DIRECTORY)
    foreach(_s ${VELMORA_SOURCES})
      list(APPEND ${out} ${_dir}/${_s})
    endforeach()
  endforeach()
endmacro()

# velmora_add_library(<name> DEPS <libs...>)
# One static library per subsystem folder, its sources listed in the
# sources.cmake files of the folder and its sub-folders.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _velmora_collect_sources(_all)
  add_library(${name} STATIC ${_all})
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

# velmora_add_test(<name> DEPS <libs...> [LABELS <labels...>])
# One GoogleTest executable per subsystem, sources from sources.cmake files
# below the current test folder, registered as one CTest test. Suites
# labelled "tsan" are also built by the target velmora_tsan_tests, so the
# ThreadSanitizer tree builds them alone and runs them by the label.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  _velmora_collect_sources(_all)
  if(NOT _all)
    return()
  endif()
  add_executable(${name} ${_all})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock velmora_test_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMORA_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp/${name}"
    LABELS "${ARG_LABELS}")
  if("tsan" IN_LIST ARG_LABELS)
    if(NOT TARGET velmora_tsan_tests)
      add_custom_target(velmora_tsan_tests)
    endif()
    add_dependencies(velmora_tsan_tests ${name})
  endif()
endfunction()
