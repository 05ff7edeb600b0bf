// The screen file the README shows reads as it says.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "screens/screen_parser.h"

namespace tarn {
namespace {

// The first indented block after the heading, less its indent.
std::string readmeExample() {
    std::ifstream readme(TARN_README);
    std::string line;
    while (std::getline(readme, line) && line != "## Writing a custom screen") {
    }
    while (std::getline(readme, line) && !line.starts_with("    ")) {
    }
    std::string example;
    do {
        example += line.substr(4) + '\n';
    } while (std::getline(readme, line) && line.starts_with("    "));
    return example;
}

TEST(ReadmeExample, ReadsWithoutAnyFindingAndUsesEachKindOfSource) {
    const std::string example = readmeExample();
    ASSERT_TRUE(example.starts_with("{\n")) << example;
    const auto result = ScreenParser::parse(example, "desk", "desk.json");
    for (const auto& issue : result.issues) ADD_FAILURE() << issue.text();
    ASSERT_TRUE(result.screen);
    std::set<size_t> kinds;
    for (const auto& source : result.screen->sources) kinds.insert(source.kind.index());
    EXPECT_EQ(kinds, (std::set<size_t>{0, 1, 2}));  // shell, url, push
    EXPECT_FALSE(result.screen->permissions().empty());
}

}  // namespace
}  // namespace tarn
