#include "device/build_info.h"

#include <gtest/gtest.h>

#include "base/app_environment.h"

namespace tarn {
namespace {

struct LineCase {
    const char* name;
    InfoDictionary info;
    std::string settingsLine;
    std::optional<std::string> menuLine;
};

TEST(BuildInfo, LinesForEachKindOfBuild) {
    const std::string name = appDisplayName();
    const LineCase cases[] = {
        {"release",
         {{"CFBundleShortVersionString", "2.3"},
          {"CFBundleVersion", "41"},
          {"TarnBuildConfiguration", "Release"},
          {"TarnGitCommit", "abc123"}},
         "2.3 (41)",
         std::nullopt},
        {"debug with revision",
         {{"CFBundleShortVersionString", "2.3"},
          {"CFBundleVersion", "41"},
          {"TarnBuildConfiguration", "Debug"},
          {"TarnGitCommit", "abc123"}},
         "2.3 (41) \u00B7 Debug \u00B7 abc123",
         name + " \u00B7 abc123"},
        {"debug without revision",
         {{"CFBundleShortVersionString", "2.3"},
          {"CFBundleVersion", "41"},
          {"TarnBuildConfiguration", "Debug"}},
         "2.3 (41) \u00B7 Debug",
         name},
        {"empty revision counts as none",
         {{"CFBundleShortVersionString", "2.3"},
          {"CFBundleVersion", "41"},
          {"TarnBuildConfiguration", "Debug"},
          {"TarnGitCommit", ""}},
         "2.3 (41) \u00B7 Debug",
         name},
        {"no version keys", {}, "\u2014 (\u2014)", std::nullopt},
        {"version keys that are not texts",
         {{"CFBundleShortVersionString", int64_t{2}}, {"CFBundleVersion", true}},
         "\u2014 (\u2014)",
         std::nullopt},
        {"lower-case debug is not a debug build",
         {{"CFBundleShortVersionString", "1.0"},
          {"CFBundleVersion", "7"},
          {"TarnBuildConfiguration", "debug"}},
         "1.0 (7)",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const BuildInfo info = BuildInfo::read(c.info);
        EXPECT_EQ(info.settingsLine(), c.settingsLine) << c.name;
        EXPECT_EQ(info.menuLine(), c.menuLine) << c.name;
    }
}

TEST(AppEnvironment, ProcessValuesFallBackWhenKeysAreMissingOrNotTexts) {
    EXPECT_EQ(displayNameFrom({}), "Tarn");
    EXPECT_EQ(displayNameFrom({{"CFBundleDisplayName", int64_t{3}}}), "Tarn");
    EXPECT_EQ(displayNameFrom({{"CFBundleDisplayName", "Tarn Beta"}}), "Tarn Beta");
    EXPECT_EQ(userAgentFrom({}), "Tarn/0");
    EXPECT_EQ(userAgentFrom({{"CFBundleShortVersionString", false}}), "Tarn/0");
    EXPECT_EQ(userAgentFrom({{"CFBundleShortVersionString", "2.3"}}), "Tarn/2.3");
    EXPECT_TRUE(isTestRunEnvironment(""));
    EXPECT_FALSE(isTestRunEnvironment(nullptr));
}

TEST(BuildInfo, CurrentBuildCarriesItsVersion) {
    EXPECT_NE(BuildInfo::current().version, "\u2014");
    EXPECT_EQ(userAgent(), "Tarn/" + BuildInfo::current().version);
}

}  // namespace
}  // namespace tarn
