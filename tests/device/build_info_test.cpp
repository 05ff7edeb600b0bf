/*
 * Checks the texts derived from a build's identity: the settings line, the optional menu line, the
 * display name and the user agent. Most cases pass in a hand-made identity, so they do not depend
 * on how the test binary was built; the last test reads the running build itself.
 */
#include "device/build_info.h"

#include <gtest/gtest.h>

#include "base/app_environment.h"

namespace tarn {
namespace {

struct LineCase {
    const char* name;
    BuildIdentity identity;
    std::string settingsLine;
    std::optional<std::string> menuLine;
};

TEST(BuildInfo, LinesForEachKindOfBuild) {
    const std::string name = appDisplayName();
    // The configuration and revision appear only for the exact configuration "Debug"; the release
    // row has a revision too, yet shows neither. An empty identity puts a dash in place of both
    // version and build number.
    const LineCase cases[] = {
        {"release",
         {.version = "2.3", .buildNumber = "41", .configuration = "Release", .gitCommit = "abc123"},
         "2.3 (41)",
         std::nullopt},
        {"debug with revision",
         {.version = "2.3", .buildNumber = "41", .configuration = "Debug", .gitCommit = "abc123"},
         "2.3 (41) \u00B7 Debug \u00B7 abc123",
         name + " \u00B7 abc123"},
        {"debug without revision",
         {.version = "2.3", .buildNumber = "41", .configuration = "Debug"},
         "2.3 (41) \u00B7 Debug",
         name},
        {"no version", {}, "\u2014 (\u2014)", std::nullopt},
        {"lower-case debug is not a debug build",
         {.version = "1.0", .buildNumber = "7", .configuration = "debug"},
         "1.0 (7)",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const BuildInfo info = BuildInfo::read(c.identity);
        EXPECT_EQ(info.settingsLine(), c.settingsLine) << c.name;
        EXPECT_EQ(info.menuLine(), c.menuLine) << c.name;
    }
}

TEST(AppEnvironment, ProcessValuesFallBackWhenTheBuildDoesNotKnowThem) {
    EXPECT_EQ(displayNameFrom({}), "Tarn");
    EXPECT_EQ(displayNameFrom({.displayName = "Tarn Beta"}), "Tarn Beta");
    EXPECT_EQ(userAgentFrom({}), "Tarn/0");
    EXPECT_EQ(userAgentFrom({.version = "2.3"}), "Tarn/2.3");
    // Presence decides, not content: an empty string counts as set, a null pointer as not set.
    EXPECT_TRUE(isTestRunEnvironment(""));
    EXPECT_FALSE(isTestRunEnvironment(nullptr));
}

TEST(BuildInfo, CurrentBuildCarriesItsVersion) {
    // The dash is what stands in for an unknown version, so this fails if the build carries none.
    EXPECT_NE(BuildInfo::current().version, "\u2014");
    EXPECT_EQ(userAgent(), "Tarn/" + BuildInfo::current().version);
}

}  // namespace
}  // namespace tarn
