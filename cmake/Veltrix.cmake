# Helpers that keep each deliverable's CMakeLists.txt a few lines long.
#
#   veltrix_library(<target> SOURCES ... [LINKS ...])
#       a shared library; its folder is its public include folder.
#   veltrix_test(<target> SOURCES ... [LINKS ...] [GUI] [LABELS ...] [ENV ...])
#       a GoogleTest program registered with CTest. GUI tests get the shared
#       offscreen main (QApplication, scripted services, Portuguese locale).
#   veltrix_bench(<target> SOURCES ... [LINKS ...])
#       a Google Benchmark program, built only with VELTRIX_BENCH.

# VELTRIX_ONLY: a list of folders ("platform/ado;data/DataAccess") to build alone, with the
# foundation; empty builds everything.
set(VELTRIX_ONLY "" CACHE STRING "Folders to build alone (empty: all)")
function(veltrix_add_dir dir)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    return()
  endif()
  if(VELTRIX_ONLY AND NOT dir IN_LIST VELTRIX_ONLY AND NOT dir MATCHES "^platform/(vb|registry|ui)$")
    return()
  endif()
  add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
endfunction()

# Precompiled headers: one for the libraries (position-independent code) and one for the test
# programs (position-independent executables, GoogleTest), each built once and reused by every
# target of its kind. VELTRIX_PCH=OFF builds without them.
option(VELTRIX_PCH "Precompiled headers for Qt, the standard library and GoogleTest" ON)
# ccache caches compilations that use a precompiled header only with these allowances.
if(VELTRIX_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
if(VELTRIX_PCH AND NOT VELTRIX_FUZZ)
  add_library(veltrix_pch_lib OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  target_link_libraries(veltrix_pch_lib PRIVATE Qt6::Core)
  target_precompile_headers(veltrix_pch_lib PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/Common.h)
endif()
# Unity builds: each target's sources compiled a few at a time as one unit, which roughly halves
# a cold build on a small machine. VELTRIX_UNITY=OFF compiles file by file.
option(VELTRIX_UNITY "Compile each target's sources in batches" ON)
set(VELTRIX_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
function(veltrix_use_unity target)
  if(VELTRIX_UNITY AND NOT VELTRIX_FUZZ)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELTRIX_UNITY_BATCH})
    # A test fixture in an anonymous namespace is fine in its own file; batched, GCC takes it for a header's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

function(veltrix_use_pch target kind)
  if(TARGET veltrix_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM veltrix_pch_${kind})
  endif()
endfunction()

function(veltrix_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  # Calls to the library's own functions bound inside it: the loader looks none of them up.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  veltrix_use_pch(${target} lib)
  veltrix_use_unity(${target})
endfunction()

if(VELTRIX_TESTS AND VELTRIX_PCH AND NOT VELTRIX_FUZZ)
  find_package(GTest REQUIRED)
  # Compiled as the test programs are: position-independent executable code.
  add_library(veltrix_pch_test OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  set_target_properties(veltrix_pch_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(veltrix_pch_test PRIVATE -fPIE)
  target_link_libraries(veltrix_pch_test PRIVATE Qt6::Core GTest::gtest GTest::gmock)
  target_precompile_headers(veltrix_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/Tests.h)
endif()

function(veltrix_test target)
  if(NOT VELTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
  # Where the program finds its fixtures and the source tree when run from any folder without
  # the variables CTest gives it.
  set(paths ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(CONFIGURE OUTPUT ${paths} CONTENT
       "namespace TestSupport {\nextern const char* const builtDataDir = \"${CMAKE_CURRENT_SOURCE_DIR}/tests/data\";\nextern const char* const builtSourceDir = \"${PROJECT_SOURCE_DIR}\";\n}\n")
  add_executable(${target} ${ARG_SOURCES} ${paths})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  veltrix_use_pch(${target} test)
  veltrix_use_unity(${target})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} veltrix_testmain_gui GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} veltrix_testmain GTest::gmock)
  endif()
  # Run from the build folder: a program that reached its fixtures through the working folder
  # would fail here as it would anywhere else. Shuffled, so a test that leans on another's
  # leftovers fails; the program prints its seed, and --gtest_random_seed=N replays the order.
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no --gtest_shuffle
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(env "QT_QPA_PLATFORM=offscreen" "VELTRIX_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
          "VELTRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  # Checked code runs two to three times slower.
  if(VELTRIX_SANITIZE)
    math(EXPR timeout "${timeout} * 3")
  endif()
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${ARG_LABELS}")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
endfunction()

function(veltrix_bench target)
  if(NOT VELTRIX_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/platform/testing)
  add_dependencies(veltrix_benchmarks ${target})
endfunction()
