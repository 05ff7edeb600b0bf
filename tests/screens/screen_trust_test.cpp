#include "screens/screen_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "screens/screen_parser.h"
#include "screens/screen_template.h"

namespace tarn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = CustomScreen::Permission::Kind;

// A screen file with these sources and widgets (placed by x and y).
CustomScreen screen(const std::string& sources, const std::string& widgets,
                    const std::string& id = "stats") {
    const std::string json =
        R"({"title": "T", "sources": {)" + sources + R"(}, "widgets": [)" + widgets + "]}";
    auto parsed = ScreenParser::parse(json, id, id + ".json");
    for (const auto& issue : parsed.issues) {
        if (issue.severity == ScreenIssue::Severity::error)
            ADD_FAILURE() << issue.text() << "\n" << json;
    }
    return parsed.screen.value_or(CustomScreen{});
}

std::string textContent(const std::string& content) {
    return R"({"type": "text", "x": 0, "y": 40, "text": ")" + content + R"("})";
}

std::string button(const std::string& label, const std::string& action,
                   const std::string& extra = "") {
    return R"({"type": "button", "x": 0, "y": 100, "w": 100, "h": 60, "label": ")" + label +
           R"(", "action": )" + action + extra + "}";
}

const std::string kTop = R"("top": {"shell": "top -l 1", "every": 60})";
const std::string kOpenSafari =
    R"({"kind": "openApp", "bundleID": "com.example.safari", "name": "Safari"})";

TEST(ScreenPermissions, TitlesAndDetailsOfWhatAScreenRuns) {
    CustomScreen s = screen(
        kTop + R"(, "price": {"url": "https://api.example.com/p", "every": 2.5,
                  "headers": {"X-Token": "abc", "Accept-Language": "en"}},
                  "pushed": {"push": "deploy"}, "cpu": {"builtin": "cpu"})",
        textContent("{{top}} {{price}} {{pushed}} {{cpu}}") + "," + button("Go", kOpenSafari) +
            "," + button("", R"({"kind": "typeText", "text": "hi"})", R"(, "icon": "power")") +
            "," + button("Teams", R"({"kind": "teams", "control": "hand"})") + "," +
            button("Home", R"({"kind": "showScreen", "screen": "home"})"));
    // Files need a label or an icon; a button may still come without both.
    for (auto& widget : s.widgets) {
        auto* b = std::get_if<CustomScreen::ButtonWidget>(&widget);
        if (b && b->label == "Teams") b->label.clear();
    }

    std::vector<std::tuple<Kind, std::string, std::string>> got;
    for (const auto& p : s.permissions()) got.emplace_back(p.kind, p.title, p.detail);
    EXPECT_THAT(
        got,
        ElementsAre(std::tuple(Kind::url, "Fetches every 2.5 s",
                               "https://api.example.com/p (sends Accept-Language, X-Token)"),
                    std::tuple(Kind::shell, "Runs every 60 s", "top -l 1"),
                    std::tuple(Kind::action, "Button “Go”", "Opens Safari (com.example.safari)"),
                    std::tuple(Kind::action, "Button “power”", "Types “hi”"),
                    std::tuple(Kind::action, "Button “button”",
                               "Works Microsoft Teams: Raise / Lower Hand")));

    const auto permissions = s.permissions();
    EXPECT_EQ(permissions[1].identity, std::string("shell\0top -l 1", 14));
    EXPECT_EQ(permissions[0].identity,
              std::string("url\0https://api.example.com/p\0Accept-Language=en\0X-Token=abc", 60));
    EXPECT_EQ(permissions[2].identity,
              std::string("action\0", 7) +
                  R"({"bundleID":"com.example.safari","kind":"openApp","name":"Safari"})");
    EXPECT_EQ(permissions[1].id(), std::string("shell Runs every 60 s shell\0top -l 1", 36));
}

TEST(ScreenPermissions, ActionDetails) {
    struct Row {
        std::string action;
        std::string detail;
    };
    const Row rows[] = {
        {R"({"kind": "openApp", "bundleID": "org.gnome.Calculator", "name": ""})",
         "Opens org.gnome.Calculator"},
        {R"({"kind": "openURL", "url": "https://example.com"})", "Opens https://example.com"},
        {R"({"kind": "runShortcut", "shortcut": "Focus"})", "Runs the shortcut “Focus”"},
        {R"({"kind": "teams", "control": "mute"})", "Works Microsoft Teams: Mute / Unmute"},
        {R"({"kind": "teams", "control": "leave"})", "Works Microsoft Teams: Leave Call"},
    };
    for (const Row& row : rows) {
        const auto permissions = screen("", button("B", row.action)).permissions();
        ASSERT_EQ(permissions.size(), 1u) << row.action;
        EXPECT_EQ(permissions[0].detail, row.detail);
    }
    const CustomScreen keys =
        screen("", button("B", R"({"kind": "keystroke", "key": "q", "modifiers": ["command"]})") +
                       "," + button("M", R"({"kind": "media", "usage": 205})"));
    const auto pressed = keys.permissions();
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].detail,
              "Presses " + std::get<CustomScreen::ButtonWidget>(keys.widgets[0]).action.summary());
    EXPECT_EQ(
        pressed[1].detail,
        "Media key: " + std::get<CustomScreen::ButtonWidget>(keys.widgets[1]).action.summary());
}

TEST(ScreenTrust, ScreensThatRunNothingNeedNoFingerprint) {
    // Push and built-in sources, a page jump, and a shell source no key reads.
    const CustomScreen quiet =
        screen(R"("pushed": {"push": "deploy"}, "cpu": {"builtin": "cpu"}, )" + kTop,
               textContent("{{pushed}} {{cpu}}") + "," +
                   button("Home", R"({"kind": "showScreen", "screen": "home"})"));
    EXPECT_THAT(quiet.permissions(), IsEmpty());
    EXPECT_EQ(ScreenTrust::identity(quiet), std::nullopt);
    ScreenTrust trust;
    EXPECT_TRUE(trust.isApproved(quiet));
    trust.approve(quiet);
    EXPECT_THAT(trust.approved(), IsEmpty());
}

TEST(ScreenTrust, FingerprintCoversWhatRunsAndNothingElse) {
    const auto fingerprint = [](const std::string& sources, const std::string& widgets) {
        return ScreenTrust::identity(screen(sources, widgets)).value_or("none");
    };
    const std::string reads = textContent("{{top}} {{other}}");
    const std::string base = fingerprint(kTop, textContent("{{top}}"));
    EXPECT_THAT(base, ::testing::MatchesRegex("[0-9a-f]{64}"));

    // Same fingerprint: duplicates, another interval, another order.
    EXPECT_EQ(fingerprint(kTop + R"(, "other": {"shell": "top -l 1", "every": 5})", reads), base);
    EXPECT_EQ(fingerprint(R"("top": {"shell": "top -l 1", "every": 5})", textContent("{{top}}")),
              base);
    const std::string withButtons =
        fingerprint(kTop, textContent("{{top}}") + "," + button("A", kOpenSafari) + "," +
                              button("B", R"({"kind": "openURL", "url": "https://e.com"})"));
    EXPECT_EQ(fingerprint(kTop, button("B", R"({"kind": "openURL", "url": "https://e.com"})") +
                                    "," + button("Renamed", kOpenSafari) + "," +
                                    button("Copy", kOpenSafari) + "," + textContent("{{top}}")),
              withButtons);

    // Another fingerprint: a changed command, a header, a changed action.
    EXPECT_NE(fingerprint(R"("top": {"shell": "top -l 2", "every": 60})", textContent("{{top}}")),
              base);
    const std::string web = R"("p": {"url": "https://e.com/p", "every": 60)";
    EXPECT_NE(fingerprint(web + "}", textContent("{{p}}")),
              fingerprint(web + R"(, "headers": {"Authorization": "x"}})", textContent("{{p}}")));
    EXPECT_NE(fingerprint(kTop, textContent("{{top}}") + "," + button("A", kOpenSafari) + "," +
                                    button("B", R"({"kind": "openURL", "url": "https://f.com"})")),
              withButtons);
}

TEST(ScreenTrust, FingerprintIsTheSha256OfTheSortedIdentities) {
    EXPECT_EQ(ScreenTrust::identity(screen(kTop, textContent("{{top}}"))),
              "6918a8789d7401536f4c2d8792c5a69dd6f22cd62c3bb7bef1b62e0db1c59cf2");
    // "shell\0top -l 1" U+0001 "shell\0uptime", whatever the source order.
    EXPECT_EQ(ScreenTrust::identity(screen(R"("a": {"shell": "uptime", "every": 1}, )" + kTop,
                                           textContent("{{a}} {{top}}"))),
              "9400acf157d381c44be5b5612b4929614c9c631996b54d5a1bb1a1b600e297f9");
}

struct TrustFixture : ::testing::Test {
    MemorySettings settings;
    std::vector<std::string> events;
    CustomScreen stats = screen(kTop, textContent("{{top}}"), "stats");
    CustomScreen other =
        screen(R"("a": {"shell": "uptime", "every": 60})", textContent("{{a}}"), "other");

    void listen(ScreenTrust& trust) {
        trust.onApprove = [this](const std::string& id) { events.push_back("approve " + id); };
        trust.onRevoke = [this](const std::string& id) { events.push_back("revoke " + id); };
    }
    std::optional<FoundationValue> stored() const {
        return settings.object(ScreenTrust::storageKey);
    }
};

TEST_F(TrustFixture, ApproveRevokeAndPruneSaveOnlyOnChange) {
    settings.set(ScreenTrust::storageKey, FoundationValue::Dictionary{});
    ScreenTrust trust(&settings);
    listen(trust);
    EXPECT_FALSE(trust.isApproved(stats));

    trust.approve(stats);
    EXPECT_TRUE(trust.isApproved(stats));
    EXPECT_EQ(stored(), FoundationValue(
                            FoundationValue::Dictionary{{"stats", *ScreenTrust::identity(stats)}}));

    // Already approved, or nothing to revoke: no save, no callback.
    settings.remove(ScreenTrust::storageKey);
    trust.approve(stats);
    trust.revoke("missing");
    trust.prune({"stats", "other"});
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_THAT(events, ElementsAre("approve stats"));

    // An edit that runs something else needs a new approval.
    const CustomScreen edited =
        screen(R"("top": {"shell": "rm -rf ~", "every": 60})", textContent("{{top}}"), "stats");
    EXPECT_FALSE(trust.isApproved(edited));

    trust.approve(other);
    trust.prune({"other"});
    EXPECT_EQ(stored(), FoundationValue(
                            FoundationValue::Dictionary{{"other", *ScreenTrust::identity(other)}}));
    trust.revoke("other");
    EXPECT_EQ(stored(), FoundationValue(FoundationValue::Dictionary{}));
    EXPECT_THAT(events, ElementsAre("approve stats", "approve other", "revoke other"));

    // A new store reads what was saved.
    trust.approve(stats);
    ScreenTrust reread(&settings);
    EXPECT_FALSE(reread.isFirstRun());
    EXPECT_TRUE(reread.isApproved(stats));
}

TEST_F(TrustFixture, FirstRunApprovesOnlyTheSample) {
    const ScreenTemplate& system = ScreenTemplate::catalog().front();
    auto sample = ScreenParser::parse(system.json, "system", "system.json").screen.value();
    auto copy = ScreenParser::parse(system.json, "copy", "copy.json").screen.value();
    ASSERT_TRUE(ScreenTrust::sampleIdentity());

    ScreenTrust trust(&settings);
    listen(trust);
    EXPECT_TRUE(trust.isFirstRun());
    trust.approveAllOnFirstRun({sample, stats, copy});
    EXPECT_FALSE(trust.isFirstRun());
    EXPECT_TRUE(trust.isApproved(sample));
    EXPECT_TRUE(trust.isApproved(copy));
    EXPECT_FALSE(trust.isApproved(stats));
    EXPECT_THAT(events, IsEmpty());

    // Only once.
    trust.approveAllOnFirstRun({stats});
    EXPECT_FALSE(trust.isApproved(stats));
}

TEST_F(TrustFixture, FirstRunWithAnEmptyFolderStoresAnEmptyDictionary) {
    ScreenTrust trust(&settings);
    trust.approveAllOnFirstRun({});
    EXPECT_EQ(stored(), FoundationValue(FoundationValue::Dictionary{}));
    ScreenTrust later(&settings);
    EXPECT_FALSE(later.isFirstRun());
    later.approveAllOnFirstRun({stats});
    EXPECT_FALSE(later.isApproved(stats));
}

TEST_F(TrustFixture, AMalformedStoredValueApprovesNothing) {
    const auto sample =
        ScreenParser::parse(ScreenTemplate::catalog().front().json, "system", "system.json")
            .screen.value();
    const FoundationValue malformed[] = {
        FoundationValue("not a dictionary"),
        FoundationValue(FoundationValue::Dictionary{{"stats", *ScreenTrust::identity(stats)},
                                                    {"other", int64_t{3}}}),
    };
    std::vector<std::string> lines;
    LogSink previous = setLogSink([&](LogLevel, std::string_view category, std::string_view m) {
        lines.push_back(std::string(category) + ": " + std::string(m));
    });
    for (const FoundationValue& value : malformed) {
        settings.set(ScreenTrust::storageKey, value);
        ScreenTrust trust(&settings);
        EXPECT_EQ(lines.size(), 1u);
        lines.clear();
        EXPECT_FALSE(trust.isFirstRun());
        EXPECT_THAT(trust.approved(), IsEmpty());
        trust.approveAllOnFirstRun({sample, stats});
        EXPECT_FALSE(trust.isApproved(sample));
        EXPECT_FALSE(trust.isApproved(stats));
        EXPECT_EQ(stored(), value);  // left alone until a real change
    }
    setLogSink(previous);
}

TEST_F(TrustFixture, WithoutSettingsNothingIsReadOrWritten) {
    settings.set(ScreenTrust::storageKey,
                 FoundationValue::Dictionary{{"stats", *ScreenTrust::identity(stats)}});
    ScreenTrust trust(nullptr);
    EXPECT_FALSE(trust.isFirstRun());
    EXPECT_FALSE(trust.isApproved(stats));
    trust.approveAllOnFirstRun({stats});
    EXPECT_FALSE(trust.isApproved(stats));
    trust.approve(stats);
    EXPECT_TRUE(trust.isApproved(stats));
}

}  // namespace
}  // namespace tarn
