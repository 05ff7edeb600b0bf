/*
 * Runs the frame parser check on each libFuzzer input and aborts on a problem, which libFuzzer
 * records as a crash.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/frame_parser_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = tarn::frameParserProblem({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
