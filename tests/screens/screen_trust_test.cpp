/*
 * Checks which parts of a custom screen need approval, how those parts become one fingerprint, and
 * how ScreenTrust keeps approvals by screen id. Screens are read from JSON fragments by
 * ScreenParser or built directly as structs. permissions() lists what a screen runs,
 * ScreenTrust::identity hashes the identities in that list, and a ScreenTrust compares the hash
 * with the one it holds for the id. Stored approvals are read when a ScreenTrust is constructed,
 * so a test has to fill the settings before it builds one.
 */
#include "screens/screen_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/hex.h"
#include "base/log.h"
#include "base/sha256.h"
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
    // Only errors fail the test; warnings pass. ADD_FAILURE does not end the test, so it goes on
    // with the empty screen below if none was parsed.
    for (const auto& issue : parsed.issues) {
        if (issue.severity == ScreenIssue::Severity::error)
            ADD_FAILURE() << issue.text() << "\n" << json;
    }
    return parsed.screen.value_or(CustomScreen{});
}

std::string textContent(const std::string& content) {
    return R"({"type": "text", "x": 0, "y": 40, "text": ")" + content + R"("})";
}

// The action is a whole JSON object and extra goes directly behind it, so a non-empty extra has to
// open with a comma.
std::string button(const std::string& label, const std::string& action,
                   const std::string& extra = "") {
    return R"({"type": "button", "x": 0, "y": 100, "w": 100, "h": 60, "label": ")" + label +
           R"(", "action": )" + action + extra + "}";
}

const std::string kTop = R"("top": {"shell": "top -l 1", "every": 60})";
const std::string kOpenSafari =
    R"({"kind": "openApp", "bundleID": "com.example.safari", "name": "Safari"})";

// Pushed and built-in sources and a button that only shows another screen add no entry, so four
// sources and four buttons give five permissions. The url stands before the shell source although
// the file and the text both name top first.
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
        // get_if yields null for the text widget, which the loop must skip. Clearing the label
        // after parsing reaches the last fallback of a button title: the label, then the icon,
        // then the word "button".
        auto* b = std::get_if<CustomScreen::ButtonWidget>(&widget);
        if (b && b->label == "Teams") b->label.clear();
    }

    // The detail names the headers without their values, while the identity holds both, so a
    // changed token changes the fingerprint though the visible text stays the same.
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

    // Each part as its length in bytes, ":" and the bytes.
    const auto permissions = s.permissions();
    // The interval is not part of the identity: "top -l 1" has 8 bytes and gives 8:top -l 1 behind
    // 5:shell, however often it runs.
    EXPECT_EQ(permissions[1].identity, "5:shell8:top -l 1");
    EXPECT_EQ(permissions[0].identity,
              "3:url25:https://api.example.com/p15:Accept-Language2:en7:X-Token3:abc");
    // An action's identity is its JSON with sorted keys and no spaces, 66 bytes here, so key order
    // and spacing in the screen file do not matter, nor does the button's label.
    EXPECT_EQ(permissions[2].identity,
              R"(6:action66:{"bundleID":"com.example.safari","kind":"openApp","name":"Safari"})");
    EXPECT_EQ(permissions[1].id(), "shell Runs every 60 s 5:shell8:top -l 1");
}

// Each row is a screen with one button and no sources, so exactly one permission is due. The empty
// name in the first row makes the detail fall back to the bundle id.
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

// A screen without permissions has no identity, counts as approved from the start, and leaves
// nothing behind when approved. kTop is declared here, but no widget holds {{top}}, which is what
// keeps it off the list.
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
    // A screen that runs nothing becomes the word "none", which the pattern for base rejects, so
    // the comparisons with base cannot pass merely because both sides lacked an identity.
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
    // Reverses the widgets, renames one button and repeats its action under a third label. The set
    // of things that run is the same, so the hash holds.
    EXPECT_EQ(fingerprint(kTop, button("B", R"({"kind": "openURL", "url": "https://e.com"})") +
                                    "," + button("Renamed", kOpenSafari) + "," +
                                    button("Copy", kOpenSafari) + "," + textContent("{{top}}")),
              withButtons);

    // Another fingerprint: a changed command, a header, a changed action.
    EXPECT_NE(fingerprint(R"("top": {"shell": "top -l 2", "every": 60})", textContent("{{top}}")),
              base);
    // Left without its closing brace so that each use can close it at once or add headers first.
    const std::string web = R"("p": {"url": "https://e.com/p", "every": 60)";
    EXPECT_NE(fingerprint(web + "}", textContent("{{p}}")),
              fingerprint(web + R"(, "headers": {"Authorization": "x"}})", textContent("{{p}}")));
    EXPECT_NE(fingerprint(kTop, textContent("{{top}}") + "," + button("A", kOpenSafari) + "," +
                                    button("B", R"({"kind": "openURL", "url": "https://f.com"})")),
              withButtons);
}

// Each sorted identity gets its own length in front before hashing: 5:shell8:top -l 1 has 17
// bytes, hence 17:. In the second case 5:shell6:uptime sorts first, as the character 6 comes
// before 8. Settings hold these same hashes, so after a change to the form, stored approvals would
// no longer match.
TEST(ScreenTrust, FingerprintIsTheSha256OfTheSortedIdentities) {
    // "17:5:shell8:top -l 1"
    EXPECT_EQ(ScreenTrust::identity(screen(kTop, textContent("{{top}}"))),
              "5db2241453b30001d69af8a27d9dd949a15fa42b50108eadfd6cfbc8581c37a8");
    // "15:5:shell6:uptime17:5:shell8:top -l 1", whatever the source order.
    EXPECT_EQ(ScreenTrust::identity(screen(R"("a": {"shell": "uptime", "every": 1}, )" + kTop,
                                           textContent("{{a}} {{top}}"))),
              "037c337f692cc46c9cab8f9342277a961ca135fd7e8c2b0f72c38200a1e41439");
}

// Screens built directly: the reader now refuses the separator bytes in
// commands and headers, but approvals stored before it did not.
CustomScreen running(std::vector<CustomScreen::DataSource::Kind> kinds,
                     const std::string& id = "stats") {
    // The sources get the keys s0, s1 and so on, and one text widget reads them all; a source that
    // no widget reads would give no permission and drop out of the fingerprint.
    CustomScreen built;
    built.id = id;
    std::string reads;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string key = "s" + std::to_string(i);
        built.sources.push_back({key, std::move(kinds[i]), 60, std::nullopt});
        reads += "{{" + key + "}}";
    }
    CustomScreen::TextWidget text;
    text.text = reads;
    built.widgets.push_back(text);
    return built;
}

CustomScreen::DataSource::Kind shell(const std::string& command) {
    return CustomScreen::DataSource::Shell{command};
}

CustomScreen::DataSource::Kind fetch(std::map<std::string, std::string> headers) {
    return CustomScreen::DataSource::Url{"https://e.com/p", std::nullopt, std::move(headers)};
}

using namespace std::string_literals;

// Pairs that the form of fingerprint stored before could not tell apart.
struct LookAlikes {
    const char* name;
    CustomScreen approved;
    CustomScreen swapped;
};

// The s suffix keeps the bytes behind an embedded \0, where a plain literal would end at it. In
// the form stored before, "X-A=b" with "c" and "X-A" with "b=c" both gave X-A=b=c; with lengths
// they give 5:X-A=b1:c and 3:X-A3:b=c.
std::vector<LookAlikes> lookAlikes() {
    return {
        {"one source hiding a second",
         running({shell("echo benign\x01shell\0touch X"s)}),
         running({shell("echo benign"), shell("touch X")})},
        {"an equals sign moved between header name and value",
         running({fetch({{"X-A=b", "c"}})}),
         running({fetch({{"X-A", "b=c"}})})},
        {"a header value hiding a second header",
         running({fetch({{"A", "1\0B=evil"s}})}),
         running({fetch({{"A", "1"}, {"B", "evil"}})})},
    };
}

TEST(ScreenTrust, DifferentThingsNeverShareAFingerprint) {
    for (const auto& pair : lookAlikes()) {
        // Makes sure first that the two screens run different things, since equal ones would
        // rightly share a fingerprint.
        ASSERT_NE(pair.approved.permissions(), pair.swapped.permissions()) << pair.name;
        EXPECT_NE(ScreenTrust::identity(pair.approved), ScreenTrust::identity(pair.swapped))
            << pair.name;
    }
}

// The SHA-256 of an approval in the form stored before.
std::string storedBefore(const std::string& joined) {
    return lowerHex(sha256(joined));
}

// What the form stored before hashed: the sorted identities joined by U+0001.
std::string joinedBefore(const CustomScreen& screen) {
    std::vector<std::string> identities;
    for (const auto& permission : screen.permissions())
        identities.push_back(permission.legacyIdentity);
    std::sort(identities.begin(), identities.end());
    std::string joined;
    // No separator goes before the first identity. One command that itself holds \x01 gives the
    // same bytes as two commands joined by it, which is what the first pair above relies on.
    for (const auto& identity : identities) joined += (joined.empty() ? "" : "\x01") + identity;
    return joined;
}

TEST(ScreenTrust, ApprovalsStoredBeforeHoldOnlyWhereTheyReadBackOneWay) {
    MemorySettings settings;
    // The value goes into settings before the trust is built, since that is when it is read;
    // upgrade then weighs it against the fingerprints of the screen as it is now. Each call
    // overwrites the key, so no case depends on the one before.
    const auto upgraded = [&](const CustomScreen& present, const std::string& stored) {
        settings.set(ScreenTrust::storageKey, StoredValue::Dictionary{{present.id, stored}});
        ScreenTrust trust(&settings);
        trust.upgrade({{present.id, ScreenTrust::fingerprints(present)}});
        return trust.isApproved(present);
    };

    // Swapped in for what was approved: asked again, the old value left as it was.
    for (const auto& pair : lookAlikes()) {
        // Equal joined bytes mean equal old hashes, so the refusal below cannot come from a
        // mismatch: upgrade turns down input that could be read in two ways.
        ASSERT_EQ(joinedBefore(pair.approved), joinedBefore(pair.swapped)) << pair.name;
        const std::string before = storedBefore(joinedBefore(pair.approved));
        EXPECT_FALSE(upgraded(pair.swapped, before)) << pair.name;
        EXPECT_EQ(settings.object(ScreenTrust::storageKey),
                  StoredValue(StoredValue::Dictionary{{"stats", before}}));
    }

    // One thing without separator bytes: still approved, and stored anew.
    const CustomScreen plain = running({shell("top -l 1")});
    // The source key is s0 here and top in the hash test above, yet the new value is the same,
    // because source keys are not part of an identity.
    EXPECT_TRUE(upgraded(plain, storedBefore("shell\0top -l 1"s)));
    EXPECT_EQ(settings.object(ScreenTrust::storageKey),
              StoredValue(StoredValue::Dictionary{
                  {"stats", "5db2241453b30001d69af8a27d9dd949a15fa42b50108eadfd6cfbc8581c37a8"}}));
    EXPECT_TRUE(upgraded(running({fetch({{"Authorization", "Bearer x"}})}),
                         storedBefore("url\0https://e.com/p\0Authorization=Bearer x"s)));
    EXPECT_TRUE(upgraded(running({fetch({})}), storedBefore("url\0https://e.com/p\0"s)));

    // Several things, or several headers, might have been one: asked again.
    EXPECT_FALSE(upgraded(running({shell("top -l 1"), shell("uptime")}),
                          storedBefore("shell\0top -l 1\x01shell\0uptime"s)));
    EXPECT_FALSE(upgraded(running({fetch({{"A", "1"}, {"B", "2"}})}),
                          storedBefore("url\0https://e.com/p\0A=1\0B=2"s)));
    // A value that is neither form counts for nothing.
    EXPECT_FALSE(upgraded(plain, "abc"));
}

struct TrustFixture : ::testing::Test {
    MemorySettings settings;
    std::vector<std::string> events;
    CustomScreen stats = screen(kTop, textContent("{{top}}"), "stats");
    CustomScreen other =
        screen(R"("a": {"shell": "uptime", "every": 60})", textContent("{{a}}"), "other");

    std::vector<Connection> listening;

    void listen(ScreenTrust& trust) {
        listening.push_back(trust.onApprove.connect(
            [this](const std::string& id) { events.push_back("approve " + id); }));
        listening.push_back(trust.onRevoke.connect(
            [this](const std::string& id) { events.push_back("revoke " + id); }));
    }
    // nullopt means the key is absent, which makes a first run; a stored empty dictionary does
    // not.
    std::optional<StoredValue> stored() const {
        return settings.object(ScreenTrust::storageKey);
    }
};

TEST_F(TrustFixture, ApproveRevokeAndPruneSaveOnlyOnChange) {
    settings.set(ScreenTrust::storageKey, StoredValue::Dictionary{});
    ScreenTrust trust(&settings);
    listen(trust);
    EXPECT_FALSE(trust.isApproved(stats));

    trust.approve(stats);
    EXPECT_TRUE(trust.isApproved(stats));
    EXPECT_EQ(stored(), StoredValue(
                            StoredValue::Dictionary{{"stats", *ScreenTrust::identity(stats)}}));

    // Already approved, or nothing to revoke: no save, no callback.
    settings.remove(ScreenTrust::storageKey);
    // The key was removed behind the trust's back, so a save would bring it back and stored()
    // would show it. The trust itself goes on from its copy in memory.
    trust.approve(stats);
    trust.revoke("missing");
    trust.prune({"stats", "other"});
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_THAT(events, ElementsAre("approve stats"));

    // An edit that runs something else needs a new approval.
    const CustomScreen edited =
        screen(R"("top": {"shell": "rm -rf ~", "every": 60})", textContent("{{top}}"), "stats");
    EXPECT_FALSE(trust.isApproved(edited));

    // approve saves the whole dictionary, so stats is in settings again until prune drops it.
    // Pruning fires no callback: the events below hold no "revoke stats".
    trust.approve(other);
    trust.prune({"other"});
    EXPECT_EQ(stored(), StoredValue(
                            StoredValue::Dictionary{{"other", *ScreenTrust::identity(other)}}));
    trust.revoke("other");
    // Revoking the last entry leaves an empty dictionary rather than no key; otherwise the next
    // start would count as a first run.
    EXPECT_EQ(stored(), StoredValue(StoredValue::Dictionary{}));
    EXPECT_THAT(events, ElementsAre("approve stats", "approve other", "revoke other"));

    // A new store reads what was saved.
    trust.approve(stats);
    ScreenTrust reread(&settings);
    EXPECT_FALSE(reread.isFirstRun());
    EXPECT_TRUE(reread.isApproved(stats));
}

// The sample is recognised by its fingerprint and not by its id, so the same template read as
// "copy" is approved too.
TEST_F(TrustFixture, FirstRunApprovesOnlyTheSample) {
    const ScreenTemplate& system = ScreenTemplate::catalog().front();
    auto sample = ScreenParser::parse(system.json, "system", "system.json").screen.value();
    auto copy = ScreenParser::parse(system.json, "copy", "copy.json").screen.value();
    // If the sample had no identity it would run nothing, isApproved would be true from the
    // outset, and the checks below would prove nothing.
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
    EXPECT_EQ(stored(), StoredValue(StoredValue::Dictionary{}));
    ScreenTrust later(&settings);
    EXPECT_FALSE(later.isFirstRun());
    later.approveAllOnFirstRun({stats});
    EXPECT_FALSE(later.isApproved(stats));
}

TEST_F(TrustFixture, AMalformedStoredValueApprovesNothing) {
    const auto sample =
        ScreenParser::parse(ScreenTemplate::catalog().front().json, "system", "system.json")
            .screen.value();
    // The second value holds the right fingerprint for stats beside a number. One bad entry
    // discards the whole dictionary, so stats is not approved either.
    const StoredValue malformed[] = {
        StoredValue("not a dictionary"),
        StoredValue(StoredValue::Dictionary{{"stats", *ScreenTrust::identity(stats)},
                                                    {"other", int64_t{3}}}),
    };
    std::vector<std::string> lines;
    // The sink writes to a local vector, so the former sink is put back at the end. Only EXPECTs
    // lie between, and a failing one still lets the test reach that line.
    LogSink previous = setLogSink([&](LogLevel, std::string_view category, std::string_view m) {
        lines.push_back(std::string(category) + ": " + std::string(m));
    });
    for (const StoredValue& value : malformed) {
        settings.set(ScreenTrust::storageKey, value);
        ScreenTrust trust(&settings);
        EXPECT_EQ(lines.size(), 1u);
        lines.clear();
        EXPECT_FALSE(trust.isFirstRun());
        EXPECT_THAT(trust.approved(), IsEmpty());
        // A malformed value is still a value, so this is no first run and even the sample stays
        // unapproved.
        trust.approveAllOnFirstRun({sample, stats});
        EXPECT_FALSE(trust.isApproved(sample));
        EXPECT_FALSE(trust.isApproved(stats));
        EXPECT_EQ(stored(), value);  // left alone until a real change
    }
    setLogSink(previous);
}

TEST_F(TrustFixture, WithoutSettingsNothingIsReadOrWritten) {
    settings.set(ScreenTrust::storageKey,
                 StoredValue::Dictionary{{"stats", *ScreenTrust::identity(stats)}});
    // Without settings the trust does not count as being on its first run, so the bulk approval
    // does nothing. An explicit approve still works, but in memory and only for this object.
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
