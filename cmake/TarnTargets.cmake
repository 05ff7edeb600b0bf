# One library per source folder. Sources are the folder's own *.cpp files
# (not its subfolders); a folder without sources yet is an INTERFACE library,
# so dependants can name it before it has code.
#
#   tarn_library(link DEPS tarn_base ZLIB::ZLIB)
function(tarn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target tarn_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test executable per folder of tests/, labelled with the folder's name.
# CTest runs it one suite per process; tests named after SERIAL run alone
# (those that measure real time, so a busy machine does not stretch them).
#
# UNITY_BATCH sets how many files compile together in a unity build (for
# folders whose files are each heavy).
#
#   tarn_tests(device DEPS tarn_device SERIAL InputOnEmulatorTest.TypedText)
function(tarn_tests name)
  cmake_parse_arguments(ARG "" "UNITY_BATCH" "DEPS;SERIAL" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarn_test_support tarn_test_main GTest::gmock)
  if(TARN_SANITIZE AND NOT TARN_SANITIZE_TEST_FILES)
    # The sanitizers watch the code under test; instrumenting the test files
    # themselves costs a quarter of their compile time for little gain.
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  if(ARG_UNITY_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ARG_UNITY_BATCH})
  endif()
  if(NOT TARN_TEST_DEBUG_INFO)
    # Test files report failures by file and line themselves; sanitizer
    # reports point into the code under test, which keeps its line tables.
    target_compile_options(${target} PRIVATE -g0)
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${ctest_file}
            -DLABEL=${name} "-DSERIAL=${ARG_SERIAL}"
            -P ${PROJECT_SOURCE_DIR}/cmake/TarnTestSuites.cmake
    VERBATIM)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake
       "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
endfunction()

# One benchmark executable per call, built by the `benchmarks` target and run
# by scripts/bench.
#
#   tarn_bench(cobs DEPS tarn_link)   # builds bench/cobs_bench.cpp as bench_cobs
function(tarn_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_bench.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks bench_${name})
endfunction()
