# Run as a script after a test executable is linked: lists its tests and
# writes a CTest file with one test per GoogleTest suite, named <label>.<suite>, so that CTest starts
# one process per suite rather than one per case (a sanitizer binary takes
# most of a second to start). Tests named in SERIAL get an entry of their own,
# run alone, and are left out of their suite's entry.
#
#   cmake -DEXE=... -DOUT=... -DLABEL=... -DSERIAL="A.b;C.d" -P TarnTestSuites.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "^([A-Za-z_][^ ]*)\\.[ ]*$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    list(APPEND "cases_${suite}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A program whose tests passed but for some skipped exits with 77 (see
# tests/support/test_main.cpp): CTest then reports it skipped, not passed.
# A suite that hangs fails after 15 min, named, rather than holding the run
# until CI gives up on it; the slowest takes about 75 s with sanitizers.
set(props "LABELS;${LABEL};ENVIRONMENT;QT_QPA_PLATFORM=offscreen;SKIP_RETURN_CODE;77;TIMEOUT;900")
set(script "")
foreach(suite IN LISTS suites)
  set(excluded "")
  foreach(case IN LISTS "cases_${suite}")
    if("${suite}.${case}" IN_LIST SERIAL)
      list(APPEND excluded "${suite}.${case}")
      string(APPEND script
        "add_test([==[${LABEL}.${suite}.${case}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
        "set_tests_properties([==[${LABEL}.${suite}.${case}]==] PROPERTIES ${props} RUN_SERIAL TRUE)\n")
    endif()
  endforeach()
  list(LENGTH "cases_${suite}" total)
  list(LENGTH excluded skipped)
  if(total EQUAL skipped)
    continue()
  endif()
  set(filter "${suite}.*")
  if(excluded)
    list(JOIN excluded ":" negative)
    string(APPEND filter ":-${negative}")
  endif()
  string(APPEND script
    "add_test([==[${LABEL}.${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${LABEL}.${suite}]==] PROPERTIES ${props})\n")
endforeach()

file(WRITE "${OUT}" "${script}")
