/*
 * Replays each saved file of the fuzz corpus through screenDocumentProblem, where an empty string
 * means no problem was found, and names the file when there is one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/screen_document_check.h"

namespace tarn {
namespace {

TEST(ScreenDocumentCorpusTest, EverySavedFuzzInputWritesBackStably) {
    const std::filesystem::path folder =
        std::filesystem::path(TARN_FUZZ_CORPUS) / "screen_document";
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(screenDocumentProblem(bytes), "") << file.path();
        ++replayed;
    }
    // An empty corpus folder would otherwise pass without having checked anything.
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tarn
