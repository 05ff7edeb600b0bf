/*
 * Replays saved fuzz inputs as ordinary tests: each file under a target's corpus directory goes
 * through that target's check, which returns an empty string when it finds no problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/frame_check.h"
#include "fuzz/frame_parser_check.h"

namespace tarn {
namespace {

// Binary mode keeps the bytes as stored, without newline translation.
std::vector<uint8_t> contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a fuzz check over every saved input of a target; returns how many ran.
template <typename Check>
int replay(const char* target, Check check) {
    int replayed = 0;
    for (const auto& file :
         std::filesystem::directory_iterator(std::filesystem::path(TARN_FUZZ_CORPUS) / target)) {
        EXPECT_EQ(check(contents(file.path())), "") << file.path();
        ++replayed;
    }
    return replayed;
}

TEST(FrameCorpusTest, EverySavedFuzzInputDecodesAndRoundTripsOrFails) {
    // Requiring more than 0 replays keeps an empty corpus directory from passing unnoticed.
    EXPECT_GT(replay("frame", [](const auto& bytes) { return frameRoundTripProblem(bytes); }), 0);
}

TEST(FrameCorpusTest, EverySavedParserInputGivesTheSameEventsInPieces) {
    EXPECT_GT(replay("frame_parser", [](const auto& bytes) { return frameParserProblem(bytes); }),
              0);
}

}  // namespace
}  // namespace tarn
