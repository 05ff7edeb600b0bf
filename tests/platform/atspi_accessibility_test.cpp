/*
 * Publishes a three-level tree of fake controls on a private bus and reads it back through the
 * AT-SPI client, checking that roles and texts come out under AX names. The walk goes from the
 * running application down to a button and back up to its window, then ends with a press that the
 * fake counts.
 */
#include "platform/linux/atspi_accessibility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_atspi.h"

namespace tarn {
namespace {

TEST(AtSpiAccessibility, ReadsAndPressesAnotherApplicationsControls) {
    // Links are written twice, as children in the parent and as the parent in the child, so moving
    // a node means editing both.
    PrivateAtSpiBus bus({
        {"/app", {"application", "Teams", "", "", {}, {"/app/window"}, "", false}},
        {"/app/window",
         {"frame", "Call", "", "", {0, 0, 400, 300}, {"/app/window/mic"}, "/app", false}},
        {"/app/window/mic",
         {"toggle button", "Mute", "Microphone", "mic", {10, 20, 30, 40}, {}, "/app/window", true}},
    });
    if (!bus.started()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    {
        AtSpiAccessibility accessibility(bus.sessionBus());
        ASSERT_TRUE(accessibility.isTrusted(true));
        auto apps = accessibility.runningApplications();
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(apps[0].name, "Teams");
        // The fake controls live in the test's own process, hence its own pid.
        EXPECT_EQ(apps[0].pid, getpid());
        AccessibleRef root = accessibility.applicationElement(apps[0]);
        ASSERT_TRUE(root);
        EXPECT_EQ(stringAttribute(*root, "AXRole"), "AXApplication");

        auto windows = std::get<std::vector<AccessibleRef>>(root->attribute("AXChildren"));
        auto controls =
            std::get<std::vector<AccessibleRef>>(windows.at(0)->attribute("AXChildren"));
        AccessibilityElement& mic = *controls.at(0);
        EXPECT_EQ(stringAttribute(mic, "AXRole"), "AXToggleButton");
        EXPECT_EQ(stringAttribute(mic, "AXTitle"), "Mute");
        EXPECT_EQ(stringAttribute(mic, "AXDescription"), "Microphone");
        // A missing text reads as nullopt, not as an empty string.
        EXPECT_EQ(stringAttribute(mic, "AXHelp"), std::nullopt);
        EXPECT_EQ(stringAttribute(mic, "AXDOMIdentifier"), "mic");
        EXPECT_EQ(stringAttribute(mic, "AXValue"), "1");
        auto position = std::get<AccessiblePoint>(mic.attribute("AXPosition"));
        auto size = std::get<AccessibleSize>(mic.attribute("AXSize"));
        EXPECT_EQ(std::make_tuple(position.x, position.y, size.width, size.height),
                  std::make_tuple(10.0, 20.0, 30.0, 40.0));
        auto window = std::get<AccessibleRef>(mic.attribute("AXWindow"));
        EXPECT_EQ(stringAttribute(*window, "AXTitle"), "Call");
        // 0 means success; the counter shows that the press reached the control exactly once.
        EXPECT_EQ(mic.press(), 0);
        EXPECT_EQ(bus.fake().presses, 1);
    }
}

}  // namespace
}  // namespace tarn
