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
#
#   tarn_tests(link DEPS tarn_link)
function(tarn_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarn_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${name}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# One benchmark executable per call, built beside the tests and run by hand.
#
#   tarn_bench(cobs DEPS tarn_link)   # builds bench/cobs_bench.cpp as bench_cobs
function(tarn_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}_bench.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()
