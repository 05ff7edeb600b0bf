/*
 * Runs the editor document check on each libFuzzer input, taken as text, and aborts on a problem
 * so that libFuzzer keeps the input.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/screen_document_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem =
        tarn::screenDocumentProblem(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
