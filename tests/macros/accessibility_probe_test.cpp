/*
 * Runs AccessibilityProbe against a fake element tree and a hand-driven clock. A run needs trust
 * and a matching app, lets the settle time pass, then walks the tree and gives back a heading, the
 * matching elements and a count of those visited. The query picks the mode: none lists pressable
 * controls, "#id" shows one element's attributes, "?text" searches elements of any role, and other
 * text is a label to press.
 */
#include "macros/accessibility_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_accessibility.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

using ::testing::ElementsAre;

const std::string kHeading = "Teams (com.example.teams, pid 42)";

std::shared_ptr<FakeElement> window(const std::string& title) {
    auto w = fakeElement("AXWindow");
    w->set("AXTitle", title);
    return w;
}

// Position is fixed at 10,20, and the size varies so that tests can set up large and small rivals.
// A null window is printed as "?".
std::shared_ptr<FakeElement> button(const std::string& title, std::shared_ptr<FakeElement> in,
                                    double width = 30, double height = 40) {
    auto b = fakeElement("AXButton");
    b->set("AXTitle", title);
    b->set("AXPosition", AccessiblePoint{10, 20});
    b->set("AXSize", AccessibleSize{width, height});
    b->window = std::move(in);
    return b;
}

struct Probe {
    ManualScheduler scheduler;
    FakeAccessibility accessibility;
    // Must stay below scheduler and accessibility: members are built in declaration order, and the
    // probe takes both.
    AccessibilityProbe probe{accessibility, scheduler};
    std::shared_ptr<FakeElement> root = fakeElement("AXApplication");
    std::shared_ptr<FakeElement> call = window("Standup | Microsoft Teams");

    Probe() {
        accessibility.apps = {{"com.example.mail", "Mail", 7}, {"com.example.teams", "Teams", 42}};
        accessibility.elements[42] = root;
    }

    std::optional<AccessibilityProbe::Reply> run(const std::string& app,
                                                 std::optional<std::string> query = std::nullopt) {
        // The callback writes to this local by reference, so the reply has to come before run()
        // returns; advancing the clock by the settle time brings it out. An empty result means the
        // probe did not reply in that time.
        std::optional<AccessibilityProbe::Reply> reply;
        probe.run(app, query, [&](AccessibilityProbe::Reply r) { reply = std::move(r); });
        scheduler.advance(AccessibilityProbe::kSettleTime);
        return reply;
    }
    std::vector<std::string> lines(const std::string& query) {
        auto reply = run("com.example.teams", query);
        EXPECT_TRUE(reply && reply->ok);
        return reply && reply->lines ? *reply->lines : std::vector<std::string>{};
    }
};

TEST(AccessibilityProbe, AsksForTrustAndFindsTheAppByIdentifierOrName) {
    struct Case {
        const char* app;
        std::optional<std::string> heading;  // none: not found
    };
    // Names match in any letter case, as "tEAMS" shows, but identifiers must match exactly, so
    // com.example.TEAMS finds nothing.
    const Case cases[] = {
        {"com.example.teams", kHeading},
        {"tEAMS", kHeading},
        {"Mail", std::nullopt},  // running, but its element is gone
        {"com.example.TEAMS", std::nullopt},
        {"Slack", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        Probe p;
        auto reply = p.run(c.app);
        ASSERT_TRUE(reply);
        if (c.heading) {
            EXPECT_EQ(*reply,
                      (AccessibilityProbe::Reply{
                          true, std::nullopt, std::vector<std::string>{*c.heading, "1 elements"}}));
            EXPECT_TRUE(p.root->settings["AXManualAccessibility"]);
            EXPECT_TRUE(p.root->settings["AXEnhancedUserInterface"]);
        } else {
            EXPECT_EQ(*reply,
                      (AccessibilityProbe::Reply{
                          false, "no running app is called " + std::string(c.app), std::nullopt}));
        }
    }

    Probe untrusted;
    untrusted.accessibility.trusted = false;
    // Teams is running and has an element here, so only the missing trust can cause the refusal.
    auto reply = untrusted.run("Teams");
    EXPECT_EQ(reply->message,
              "Tarn needs the desktop's accessibility support (AT-SPI): turn it on in the desktop's "
              "accessibility settings, or run: gsettings set org.gnome.desktop.interface "
              "toolkit-accessibility true; then try again");
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(untrusted.accessibility.prompts, 1);

    // A bundle identifier wins over an earlier app with that name; the
    // heading falls back to the app text and "?".
    Probe named;
    named.accessibility.apps = {{std::nullopt, "com.example.x", 1},
                                {"com.example.x", std::nullopt, 2}};
    named.accessibility.elements[2] = named.root;
    EXPECT_EQ(named.run("com.example.x")->lines->front(), "com.example.x (com.example.x, pid 2)");
    // Without a name or identifier an app matches nothing, even though pid 2 still has an element.
    named.accessibility.apps = {{std::nullopt, std::nullopt, 2}};
    EXPECT_EQ(named.run("com.example.x")->message, "no running app is called com.example.x");
}

TEST(AccessibilityProbe, WaitsForTheAppBeforeWalking) {
    Probe p;
    std::optional<AccessibilityProbe::Reply> reply;
    p.probe.run("Teams", std::nullopt, [&](AccessibilityProbe::Reply r) { reply = r; });
    p.scheduler.advance(AccessibilityProbe::kSettleTime - std::chrono::milliseconds(1));
    EXPECT_FALSE(reply);
    p.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(reply);
}

TEST(AccessibilityProbe, ListsLabelledPressableControls) {
    Probe p;
    auto mic = p.root->add(button("Mute", window("Call")));
    mic->set("AXDOMIdentifier", "mic").set("AXValue", 1.0);
    auto plain = p.root->add(button("Mute", nullptr));
    plain->set("AXValue", 1.0);
    auto described = p.root->add(fakeElement("AXCheckBox"));
    // An empty title is skipped, and the remaining description and help are joined as "Camera |
    // Turn on".
    described->set("AXTitle", "").set("AXDescription", "Camera").set("AXHelp", "Turn on");
    // With no text or identifier this button is left out of the list but still counted, as is the
    // static text below, which is not a pressable control. The root plus seven children make the 8
    // elements.
    auto unlabelled = p.root->add(fakeElement("AXButton"));
    auto onlyID = p.root->add(fakeElement("AXSwitch"));
    onlyID->set("AXDOMIdentifier", "toggle");
    auto text = p.root->add(fakeElement("AXStaticText"));
    text->set("AXTitle", "Mute");
    // A window without a title prints as "untitled", unlike no window at all.
    auto untitledWindow = p.root->add(button("Share", fakeElement("AXWindow")));

    EXPECT_THAT(p.run("Teams")->lines.value(),
                ElementsAre(kHeading, "AXButton #mic Mute = 1  [window \"Call\" at 10,20 30x40]",
                            "AXButton Mute = 1  [window \"?\" at 10,20 30x40]",
                            "AXCheckBox Camera | Turn on  [window \"?\" at 0,0 0x0]",
                            "AXSwitch #toggle   [window \"?\" at 0,0 0x0]",
                            "AXButton Share  [window \"untitled\" at 10,20 30x40]", "8 elements"));
}

TEST(AccessibilityProbe, ListsTheAttributesOfAnIdentifiedElement) {
    Probe p;
    auto panel = p.root->add(fakeElement("AXGroup"));
    auto mic = panel->add(button("Mute", p.call));
    // Each value type has its own form: strings are cut at 80 characters, lists are joined with
    // spaces, points, sizes and other kinds show only their type, and an empty value leaves the
    // bare name. The two element references, AXParent and AXTopLevelUIElement, do not appear.
    mic->set("AXDOMIdentifier", "mic-button")
        .set("AXValue", 0.5)
        .set("AXDescription", std::string(100, 'd'))
        .set("AXLinkedUIElements", std::vector<std::string>{"a", "b"})
        .set("AXFrame", AccessibleOther{"NSRect"})
        .set("AXHelp", AccessibleValue())
        .set("AXParent", AccessibleRef(fakeElement("AXGroup")))
        .set("AXTopLevelUIElement", AccessibleRef(p.call));

    EXPECT_THAT(
        p.lines("#mic-button"),
        ElementsAre(kHeading,
                    "attributes of #mic-button  [window \"Standup | Microsoft Teams\" at "
                    "10,20 30x40]:",
                    "  AXRole = \"AXButton\"", "  AXTitle = \"Mute\"", "  AXPosition (AXValue)",
                    "  AXSize (AXValue)", "  AXDOMIdentifier = \"mic-button\"", "  AXValue = 0.5",
                    "  AXDescription = \"" + std::string(80, 'd') + "\"",
                    "  AXLinkedUIElements = a b", "  AXFrame (NSRect)", "  AXHelp", "3 elements"));
    // An unknown identifier is not a failure: the reply is ok and holds just the heading and the
    // count.
    EXPECT_THAT(p.lines("#camera"), ElementsAre(kHeading, "3 elements"));
}

TEST(AccessibilityProbe, FindsTextsInAnyElement) {
    Probe p;
    // Matching looks for the text anywhere and in any letter case, so "mute" is found in "Unmute"
    // and "MUTED". Labels are cut at 120 characters: "Mute " takes 5, which leaves 115 of the 130
    // x's.
    p.root->add(button("Unmute", nullptr))->set("AXDOMIdentifier", "mic");
    p.root->add(fakeElement("AXStaticText"))->set("AXValue", "You are MUTED").set("AXHelp", "");
    p.root->add(fakeElement("AXGroup"))->set("AXHelp", "Mute " + std::string(130, 'x'));
    p.root->add(fakeElement("AXButton"))->set("AXTitle", "Leave");

    EXPECT_THAT(p.lines("?mute"),
                ElementsAre(kHeading, "AXButton #mic Unmute  [window \"?\" at 10,20 30x40]",
                            "AXStaticText You are MUTED  [window \"?\" at 0,0 0x0]",
                            "AXGroup Mute " + std::string(115, 'x') + "  [window \"?\" at 0,0 0x0]",
                            "5 elements"));
}

TEST(AccessibilityProbe, PressesTheBestMatchingControl) {
    Probe p;
    // This rival comes first in the tree, is far larger and matches the query's letter case
    // exactly, yet the button in the "Standup | Microsoft Teams" window wins, so the window
    // outweighs all three.
    auto elsewhere = p.root->add(button("Leave", window("Chat"), 500, 500));
    auto inCall = p.root->add(button("leave", p.call, 10, 10));
    auto lines = p.lines("Leave");
    EXPECT_EQ(lines.back(),
              "pressed \"leave\"  [window \"Standup | Microsoft Teams\" at 10,20 10x10]: ok");
    EXPECT_EQ(inCall->presses, 1);
    EXPECT_EQ(elsewhere->presses, 0);
    EXPECT_EQ(lines.size(), 5u);  // heading, two controls, elements, pressed

    // The query names a label or its first word; a failed press says how.
    Probe q;
    // "Muted" merely starts with the query, so it is passed over despite its size, while "Mute" is
    // the first word of the other label.
    auto muted = q.root->add(button("Muted", nullptr, 900, 900));
    auto mute = q.root->add(button("Mute | Turn off microphone", nullptr));
    // A failing press still gives an ok reply, which lines() checks; the error number shows only
    // in the last line.
    mute->pressResult = -25204;
    EXPECT_EQ(
        q.lines("mute").back(),
        "pressed \"Mute | Turn off microphone\"  [window \"?\" at 10,20 30x40]: AXError -25204");
    EXPECT_EQ(muted->presses, 0);
    EXPECT_EQ(q.lines("Hold").back(), "nothing labelled \"Hold\" to press");
}

TEST(AccessibilityProbe, StopsAtTheDepthAndCountLimits) {
    Probe deep;
    auto element = deep.root;
    // The chain is 101 elements deep with the root, and the walk stops after 80, so the root
    // counts as the first level.
    for (int i = 0; i < 100; ++i) element = element->add(fakeElement("AXGroup"));
    EXPECT_EQ(deep.lines("?x").back(), "80 elements");

    Probe wide;
    // The root and its children make 20006 elements, and the cap of 20000 counts the root too.
    for (int i = 0; i < 20005; ++i) wide.root->add(fakeElement("AXGroup"));
    EXPECT_EQ(wide.lines("?x").back(), "20000 elements");
}

}  // namespace
}  // namespace tarn
