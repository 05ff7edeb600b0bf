#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/frame_check.h"
#include "fuzz/frame_parser_check.h"

namespace tarn {
namespace {

std::vector<uint8_t> contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FrameCorpusTest, EverySavedFuzzInputDecodesAndRoundTripsOrFails) {
    const auto folder = std::filesystem::path(TARN_FUZZ_CORPUS) / "frame";
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(frameRoundTripProblem(contents(file.path())), "") << file.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(FrameCorpusTest, EverySavedParserInputGivesTheSameEventsInPieces) {
    const auto folder = std::filesystem::path(TARN_FUZZ_CORPUS) / "frame_parser";
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(frameParserProblem(contents(file.path())), "") << file.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tarn
