# Build conventions shared by every subsystem.

set(VELMORA_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)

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
endfunction()

# velmora_add_test(<name> DEPS <libs...>)
# One GoogleTest executable per subsystem, sources from sources.cmake files
# below the current test folder, registered as one CTest test.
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
endfunction()
