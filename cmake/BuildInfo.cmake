# The build's identity, baked into generated constants (src/base/build_identity.h).
execute_process(
  COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE TARN_GIT_COMMIT
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TARN_BUILD_CONFIGURATION "Debug")
else()
  set(TARN_BUILD_CONFIGURATION "Release")
endif()
set(TARN_VERSION "${PROJECT_VERSION}")
set(TARN_TELEMETRY_ENDPOINT "" CACHE STRING "Error-reporting endpoint; empty leaves reporting off")
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_constants.h.in
               ${PROJECT_BINARY_DIR}/generated/tarn/build_constants.h @ONLY)
