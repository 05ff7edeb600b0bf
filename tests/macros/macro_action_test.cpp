/*
 * Checks macro actions and their parameters: the stored JSON form, the summary shown to the user,
 * completeness, and equality with hashing. Stored text goes through parsed and then
 * MacroAction::fromJSON, which gives either an action or a DecodingError with a kind, a path and a
 * message. Writing takes the way back through toJSON and serialized. Most tests are tables of
 * cases run by one loop, so a new kind or field needs rows in several of them. The kind and media
 * tables also fix the order of the lists, not just their contents.
 */
#include "macros/macro_action.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tarn {
namespace {

using Kind = MacroAction::Kind;
using Mode = ScreenshotOptions::Mode;
using Destination = ScreenshotOptions::Destination;
using ErrorKind = DecodingError::Kind;

// Bad JSON here is a mistake in the test itself. It is reported without stopping, and a default
// value is returned so that the failed result is never dereferenced.
JSONValue parsed(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : JSONValue();
}

// Parsing trouble is reported by parsed, so an error returned from here comes from decoding the
// action.
Result<MacroAction, DecodingError> read(std::string_view text) {
    return MacroAction::fromJSON(parsed(text));
}

const HIDModifiers kCommand = HIDModifiers::command();

// Each modifier is one bit: Ctrl 1, Shift 2, Alt 4 and Super 8, which add up to 15. The names come
// out in a fixed order, whatever order the bits were added in.
TEST(HIDModifiers, SetOperationsAndSymbols) {
    HIDModifiers all;
    for (HIDModifiers m : {HIDModifiers::command(), HIDModifiers::shift(), HIDModifiers::control(),
                           HIDModifiers::option()})
        all.insert(m);
    EXPECT_EQ(all.rawValue, 15);
    EXPECT_EQ(all.names(), "Ctrl+Alt+Shift+Super");
    EXPECT_EQ(HIDModifiers{}.names(), "");
    EXPECT_TRUE(HIDModifiers{}.isEmpty());
    EXPECT_EQ((HIDModifiers::shift() | HIDModifiers::command()).names(), "Shift+Super");
    EXPECT_EQ((HIDModifiers::option() | HIDModifiers::control()).names(), "Ctrl+Alt");

    // Unknown bits pass through untouched and show no name.
    HIDModifiers odd{0xF2};
    // 0xF2 is Shift, 2, plus four high bits with no name. Removing Shift must leave 0xF0, so a
    // stored value with unknown bits is not silently trimmed.
    EXPECT_EQ(odd.names(), "Shift");
    odd.remove(HIDModifiers::shift());
    EXPECT_EQ(odd.rawValue, 0xF0);
    EXPECT_EQ((odd & HIDModifiers{0x30}).rawValue, 0x30);
    EXPECT_FALSE(odd.contains(HIDModifiers::shift()));
}

// The usage is what gets stored for a media key, so changing a number here would change the
// meaning of saved profiles. The rows must also match kAllMediaKeys in order.
TEST(MediaKey, TableOrderUsagesAndTitles) {
    struct Row {
        MediaKey key;
        uint16_t usage;
        std::string_view title;
    };
    const Row rows[] = {
        {MediaKey::playPause, 205, "Play/Pause"},
        {MediaKey::nextTrack, 181, "Next Track"},
        {MediaKey::previousTrack, 182, "Previous Track"},
        {MediaKey::stop, 183, "Stop"},
        {MediaKey::mute, 226, "Mute"},
        {MediaKey::volumeUp, 233, "Volume Up"},
        {MediaKey::volumeDown, 234, "Volume Down"},
        {MediaKey::brightnessUp, 111, "Brightness Up"},
        {MediaKey::brightnessDown, 112, "Brightness Down"},
        {MediaKey::eject, 184, "Eject"},
    };
    // Stops the test if the sizes differ, since the loop would otherwise index past the end of the
    // shorter list.
    ASSERT_EQ(std::size(rows), kAllMediaKeys.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(kAllMediaKeys[i], rows[i].key) << i;
        EXPECT_EQ(usage(rows[i].key), rows[i].usage);
        EXPECT_EQ(title(rows[i].key), rows[i].title);
        EXPECT_EQ(mediaKeyFromUsage(rows[i].usage), rows[i].key);
    }
    // These values sit close to real ones: 0xCC is one below Play/Pause, 0xE8 one below Volume Up,
    // and 0x10CD has 205 as its low byte, so a comparison cut to eight bits would accept it. Usage
    // 1 is refused here, although a stored media action with usage 1 is read as Volume Up.
    for (uint16_t other : {0, 1, 0xCC, 0xE8, 0x10CD})
        EXPECT_EQ(mediaKeyFromUsage(other), std::nullopt);
}

// The first text is the stored one and must stay stable for saved profiles to load. The second is
// only shown, so the two may differ: unassigned is shown as None.
TEST(MacroActionKind, OrderStoredTextsAndTitles) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"unassigned", "None"},       {"keystroke", "Keystroke"},   {"media", "Media Key"},
        {"openApp", "Open App"},      {"openURL", "Open URL"},      {"runShortcut", "Run Shortcut"},
        {"typeText", "Type Text"},    {"screenshot", "Screenshot"}, {"showScreen", "Show Screen"},
        {"teams", "Microsoft Teams"},
    };
    auto kinds = allCases<Kind>();
    ASSERT_EQ(kinds.size(), std::size(rows));
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(rawValue(kinds[i]), rows[i].first);
        EXPECT_EQ(title(kinds[i]), rows[i].second);
        EXPECT_EQ(fromRawValue<Kind>(rows[i].first), kinds[i]);
    }
    // Stored texts are matched with case, so the displayed title Keystroke is not a valid stored
    // kind.
    EXPECT_EQ(fromRawValue<Kind>("Keystroke"), std::nullopt);
}

// Every kind, written and read back byte for byte.
TEST(MacroAction, StoredFormRoundTrips) {
    struct Case {
        MacroAction action;
        std::string_view json;
    };
    // The texts fix the order of the keys and the spaces inside the braces as well as the values.
    // 65535 and 255 are the largest usage and modifier set that fit, and {{q}} must pass through
    // unchanged, as must accents, line breaks and quotes.
    const Case cases[] = {
        {MacroAction::unassigned(), R"({ "kind": "unassigned" })"},
        {MacroAction::keystroke({6, kCommand}),
         R"({ "kind": "keystroke", "usage": 6, "modifiers": 8 })"},
        {MacroAction::keystroke({65535, {255}}),
         R"({ "kind": "keystroke", "usage": 65535, "modifiers": 255 })"},
        {MacroAction::media(MediaKey::playPause), R"({ "kind": "media", "usage": 205 })"},
        {MacroAction::media(MediaKey::brightnessDown), R"({ "kind": "media", "usage": 112 })"},
        {MacroAction::openApp({"com.example.Mail", "Mail"}),
         R"({ "kind": "openApp", "bundleID": "com.example.Mail", "name": "Mail" })"},
        {MacroAction::openURL("https://example.com/{{q}}"),
         R"({ "kind": "openURL", "url": "https://example.com/{{q}}" })"},
        {MacroAction::runShortcut("Focus"), R"({ "kind": "runShortcut", "shortcut": "Focus" })"},
        {MacroAction::typeText("héllo\n\"you\""),
         R"({ "kind": "typeText", "text": "héllo\n\"you\"" })"},
        {MacroAction::screenshot({Mode::window, Destination::clipboard}),
         R"({ "kind": "screenshot", "mode": "window", "destination": "clipboard" })"},
        {MacroAction::screenshot({Mode::fullScreen, Destination::file}),
         R"({ "kind": "screenshot", "mode": "fullScreen", "destination": "file" })"},
        {MacroAction::showScreen("system"), R"({ "kind": "showScreen", "screen": "system" })"},
        {MacroAction::teams(TeamsControl::hand), R"({ "kind": "teams", "control": "hand" })"},
        {MacroAction::teams(TeamsControl::leave), R"({ "kind": "teams", "control": "leave" })"},
    };
    // The text is compared with what the action writes, the action with what the text reads as,
    // and then the action read back is written once more. A field dropped in either direction
    // fails at least one of these.
    for (const auto& c : cases) {
        EXPECT_EQ(c.action.toJSON().serialized(), c.json);
        auto back = read(c.json);
        // Ends the test on an error, because the lines below dereference the result.
        ASSERT_TRUE(back.ok()) << c.json << ": " << back.error().description();
        EXPECT_EQ(*back, c.action) << c.json;
        EXPECT_EQ(back->toJSON().serialized(), c.json);
    }
}

// Reading is lenient where a default exists. An absent or null field takes it: no modifiers, an
// empty text, a selection saved to a file, or mute for Teams. The older kinds keyboard and
// consumer become keystroke and media.
TEST(MacroAction, ReadsOlderKindsDefaultsAndIgnoresForeignKeys) {
    struct Case {
        std::string_view json;
        MacroAction action;
    };
    // The number 4.0 is accepted as 4 because it has no fraction. Keys that belong to another kind
    // are not even checked for type, so an unassigned action may carry a usage of "x". A media
    // usage of 1, which is not in the table, reads as Volume Up instead of failing.
    const Case cases[] = {
        {R"({"kind":"keyboard","usage":4})", MacroAction::keystroke({4, {}})},
        {R"({"usage":4,"kind":"keystroke","modifiers":null})", MacroAction::keystroke({4, {}})},
        {R"({"kind":"keystroke","usage":4.0,"modifiers":3})", MacroAction::keystroke({4, {3}})},
        {R"({"kind":"consumer","usage":205})", MacroAction::media(MediaKey::playPause)},
        {R"({"kind":"media","usage":1})", MacroAction::media(MediaKey::volumeUp)},
        {R"({"kind":"openURL"})", MacroAction::openURL("")},
        {R"({"kind":"openURL","url":null})", MacroAction::openURL("")},
        {R"({"kind":"openApp"})", MacroAction::openApp({"", ""})},
        {R"({"kind":"openApp","name":"Mail"})", MacroAction::openApp({"", "Mail"})},
        {R"({"kind":"runShortcut"})", MacroAction::runShortcut("")},
        {R"({"kind":"typeText"})", MacroAction::typeText("")},
        {R"({"kind":"showScreen"})", MacroAction::showScreen("")},
        {R"({"kind":"screenshot"})", MacroAction::screenshot({Mode::selection, Destination::file})},
        {R"({"kind":"screenshot","destination":"clipboard"})",
         MacroAction::screenshot({Mode::selection, Destination::clipboard})},
        {R"({"kind":"teams"})", MacroAction::teams(TeamsControl::mute)},
        {R"({"kind":"teams","control":null})", MacroAction::teams(TeamsControl::mute)},
        {R"({"kind":"unassigned","usage":"x","url":4})", MacroAction::unassigned()},
        {R"({"kind":"openURL","url":"a","usage":-1,"text":[]})", MacroAction::openURL("a")},
    };
    for (const auto& c : cases) {
        auto action = read(c.json);
        ASSERT_TRUE(action.ok()) << c.json << ": " << action.error().description();
        EXPECT_EQ(*action, c.action) << c.json;
    }
    // Written back with the current kind texts.
    EXPECT_EQ(read(R"({"kind":"keyboard","usage":4})")->toJSON().serialized(),
              R"({ "kind": "keystroke", "usage": 4, "modifiers": 0 })");
    EXPECT_EQ(read(R"({"kind":"consumer","usage":205})")->toJSON().serialized(),
              R"({ "kind": "media", "usage": 205 })");
}

// The error kind tells what went wrong: keyNotFound for a required key that is absent,
// valueNotFound for one that is null, typeMismatch for the wrong JSON type, and dataCorrupted for
// the right type with a value that cannot be used. The path names the key, and is empty when the
// whole value is not an object.
TEST(MacroAction, MalformedStoredForms) {
    struct Case {
        std::string_view json;
        ErrorKind kind;
        std::string_view path;
    };
    // Numbers are refused, not wrapped or rounded: 65536 is one past a 16-bit usage, 256 one past
    // an 8-bit modifier set, and 4.5 has a fraction. A keystroke without a usage is an error,
    // while one without modifiers is not. Unknown words for mode, destination or control are
    // errors too, and Window differs from window by case alone.
    const Case cases[] = {
        {R"([])", ErrorKind::typeMismatch, ""},
        {R"("keystroke")", ErrorKind::typeMismatch, ""},
        {R"({})", ErrorKind::keyNotFound, "kind"},
        {R"({"kind":null})", ErrorKind::valueNotFound, "kind"},
        {R"({"kind":3})", ErrorKind::typeMismatch, "kind"},
        {R"({"kind":"keystroke"})", ErrorKind::keyNotFound, "usage"},
        {R"({"kind":"keystroke","usage":null})", ErrorKind::valueNotFound, "usage"},
        {R"({"kind":"keystroke","usage":"4"})", ErrorKind::typeMismatch, "usage"},
        {R"({"kind":"keystroke","usage":65536})", ErrorKind::dataCorrupted, "usage"},
        {R"({"kind":"keystroke","usage":-1})", ErrorKind::dataCorrupted, "usage"},
        {R"({"kind":"keystroke","usage":4.5})", ErrorKind::dataCorrupted, "usage"},
        {R"({"kind":"keystroke","usage":4,"modifiers":256})", ErrorKind::dataCorrupted,
         "modifiers"},
        {R"({"kind":"keystroke","usage":4,"modifiers":true})", ErrorKind::typeMismatch,
         "modifiers"},
        {R"({"kind":"keyboard"})", ErrorKind::keyNotFound, "usage"},
        {R"({"kind":"media"})", ErrorKind::keyNotFound, "usage"},
        {R"({"kind":"consumer","usage":70000})", ErrorKind::dataCorrupted, "usage"},
        {R"({"kind":"openApp","bundleID":7})", ErrorKind::typeMismatch, "bundleID"},
        {R"({"kind":"openURL","url":["x"]})", ErrorKind::typeMismatch, "url"},
        {R"({"kind":"typeText","text":false})", ErrorKind::typeMismatch, "text"},
        {R"({"kind":"screenshot","mode":"area"})", ErrorKind::dataCorrupted, "mode"},
        {R"({"kind":"screenshot","mode":"Window"})", ErrorKind::dataCorrupted, "mode"},
        {R"({"kind":"screenshot","destination":"desktop"})", ErrorKind::dataCorrupted,
         "destination"},
        {R"({"kind":"teams","control":"video"})", ErrorKind::dataCorrupted, "control"},
        {R"({"kind":"teams","control":1})", ErrorKind::typeMismatch, "control"},
    };
    for (const auto& c : cases) {
        auto action = read(c.json);
        // Has to stop the test, since error() is read right after it.
        ASSERT_FALSE(action.ok()) << c.json;
        EXPECT_EQ(action.error().kind, c.kind) << c.json << ": " << action.error().description();
        EXPECT_EQ(action.error().path, c.path) << c.json;
        EXPECT_FALSE(action.error().description().empty());
    }
}

// The older names are matched with case like the current ones, so KEYBOARD is unknown although
// keyboard is read. The text is quoted as JSON before it is put into the object, so that the kind
// reaches the decoder exactly as listed.
TEST(MacroAction, UnknownKindIsNamedExactly) {
    for (std::string_view kind : {"Keystroke", "KEYBOARD", "open_app", "", "macro"}) {
        std::string json = R"({"kind":)" + JSONValue::quoted(kind) + "}";
        auto action = read(json);
        ASSERT_FALSE(action.ok()) << json;
        // Compares the kind, path and message together. For the empty kind the message ends right
        // after the space.
        EXPECT_EQ(action.error(), (DecodingError{ErrorKind::dataCorrupted, "kind",
                                                 "Unknown action kind " + std::string(kind)}));
    }
}

// The summary is the one-line text for an action. It falls back to a phrase such as No text or No
// shortcut chosen when the parameter is empty, but an empty URL stays empty, and callers that need
// a text must supply their own.
TEST(MacroAction, Summaries) {
    // Typed text is cut after 24 characters: a to x is shown whole, and one more letter brings the
    // ellipsis inside the quotes. The 24 accented letters are two code points each and still pass
    // uncut. A usage without a name is shown in hexadecimal, so 100 becomes 0x64. An app is judged
    // by its name here, so an identifier without a name reads No app chosen.
    const std::pair<MacroAction, std::string_view> cases[] = {
        {MacroAction::keystroke({6, kCommand}), "Super+C"},
        {MacroAction::keystroke({40, {}}), "Return"},
        {MacroAction::keystroke({100, {}}), "0x64"},
        {MacroAction::keystroke({4, {15}}), "Ctrl+Alt+Shift+Super+A"},
        {MacroAction::keystroke({58, HIDModifiers::shift() | HIDModifiers::control()}),
         "Ctrl+Shift+F1"},
        {MacroAction::media(MediaKey::volumeDown), "Volume Down"},
        {MacroAction::openApp({"com.example.Mail", "Mail"}), "Mail"},
        {MacroAction::openApp({"com.example.Mail", ""}), "No app chosen"},
        {MacroAction::openURL("https://example.com"), "https://example.com"},
        {MacroAction::openURL(""), ""},
        {MacroAction::runShortcut("Focus"), "Focus"},
        {MacroAction::runShortcut(""), "No shortcut chosen"},
        {MacroAction::typeText(""), "No text"},
        {MacroAction::typeText("hi"), "“hi”"},
        {MacroAction::typeText("abcdefghijklmnopqrstuvwx"), "“abcdefghijklmnopqrstuvwx”"},
        {MacroAction::typeText("abcdefghijklmnopqrstuvwxy"), "“abcdefghijklmnopqrstuvwx…”"},
        // Characters, not bytes or scalars: 25 flags and accented letters.
        {MacroAction::typeText("🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷"),
         "“🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷🇫🇷…”"},
        {MacroAction::typeText("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"
                               "\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"
                               "\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
         "“e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"
         "\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301”"},
        {MacroAction::screenshot({Mode::selection, Destination::file}),
         "Screenshot · Selection → Screenshots folder"},
        {MacroAction::screenshot({Mode::fullScreen, Destination::clipboard}),
         "Screenshot · Full Screen → Clipboard"},
        {MacroAction::showScreen("system"), "Show system"},
        {MacroAction::showScreen(""), "No screen chosen"},
        {MacroAction::teams(TeamsControl::mute), "Teams · Mute / Unmute"},
        {MacroAction::teams(TeamsControl::camera), "Teams · Camera"},
        {MacroAction::teams(TeamsControl::hand), "Teams · Raise / Lower Hand"},
        {MacroAction::teams(TeamsControl::leave), "Teams · Leave Call"},
        {MacroAction::unassigned(), "Unassigned"},
    };
    for (const auto& [action, summary] : cases) EXPECT_EQ(action.summary(), summary);
}

// Complete means that the action has what it needs to run, not that it is sensible. An app needs
// its identifier and can do without a name, the reverse of what its summary looks at. One space is
// text enough, and usage 0 passes because a keystroke's usage is not examined. An unassigned
// action counts as complete too.
TEST(MacroAction, Completeness) {
    const std::pair<MacroAction, bool> cases[] = {
        {MacroAction::unassigned(), true},
        {MacroAction::keystroke({0, {}}), true},
        {MacroAction::media(MediaKey::eject), true},
        {MacroAction::screenshot({}), true},
        {MacroAction::teams(TeamsControl::leave), true},
        {MacroAction::openApp({"com.example.Mail", ""}), true},
        {MacroAction::openApp({"", "Mail"}), false},
        {MacroAction::runShortcut("x"), true},
        {MacroAction::runShortcut(""), false},
        {MacroAction::typeText(" "), true},
        {MacroAction::typeText(""), false},
        {MacroAction::showScreen("home"), true},
        {MacroAction::showScreen(""), false},
    };
    for (const auto& [action, complete] : cases)
        EXPECT_EQ(action.isComplete(), complete) << action.summary();
}

TEST(MacroAction, URLCompleteness) {
    // The refused forms include a space or a non-ASCII letter in the host, a percent sign without
    // two hex digits, and a second #. Braces are refused as well, so an address with {{q}} can be
    // stored and read back but does not count as complete while the braces are in it.
    const std::pair<std::string_view, bool> cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#top", true},
        {"http://user:pw@example.com:8080/", true},
        {"http://[::1]:8080/x", true},
        {"file:///Users/me/notes.txt", true},
        {"file:relative", true},
        {"myapp://open", true},
        {"example.com", false},
        {"www.example.com/path", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"mailto:me@example.com", false},
        {"FILE:///tmp/x", false},
        {"http://exa mple.com", false},
        {"https://example.com/{{q}}", false},
        {"http://example.com/%zz", false},
        {"http://example.com/a#b#c", false},
        {"http://exämple.com", false},
        {"://example.com", false},
    };
    for (const auto& [url, complete] : cases)
        EXPECT_EQ(MacroAction::openURL(std::string(url)).isComplete(), complete) << url;
}

TEST(MacroAction, EqualityAndHashing) {
    // Equal payloads of different kinds are different actions.
    EXPECT_NE(MacroAction::openURL("x"), MacroAction::typeText("x"));
    // The kind takes part in equality, so the same text under two kinds never makes two actions
    // equal.
    EXPECT_NE(MacroAction::runShortcut("x"), MacroAction::showScreen("x"));
    EXPECT_NE(MacroAction::keystroke({4, {}}), MacroAction::keystroke({4, kCommand}));
    EXPECT_EQ(MacroAction::openApp({"a", "b"}), MacroAction::openApp({"a", "b"}));
    // A default-constructed action is the unassigned one, so a key that was never set up compares
    // equal to one that was cleared.
    EXPECT_EQ(MacroAction(), MacroAction::unassigned());

    // Six actions go in and two of them are repeats, the second openURL and the second mute, which
    // leaves 4. The URL and the typed text share the payload x and must both stay.
    std::unordered_set<MacroAction> set = {
        MacroAction::openURL("x"),          MacroAction::typeText("x"),
        MacroAction::openURL("x"),          MacroAction::media(MediaKey::mute),
        MacroAction::media(MediaKey::mute), MacroAction::unassigned()};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains(MacroAction::typeText("x")));

    // Both fields count: the repeated pair collapses, but the same identifier with another name
    // remains a separate entry, so three become 2.
    std::unordered_set<AppTarget> apps = {{"com.a", "A"}, {"com.a", "A"}, {"com.a", "B"}};
    EXPECT_EQ(apps.size(), 2u);
}

// The parameter types can also be stored on their own, outside an action. These readers are
// stricter than the action's: no default fills in for a missing key or an unknown usage.
TEST(ActionParameters, StandaloneForms) {
    // Takes the reader as an argument, so one helper serves each parameter type. Inside it, read
    // is that argument and not the function above.
    auto decode = [](std::string_view text, auto read) {
        return JSONDecoder::decode(parsed(text), read);
    };
    // Standalone objects need every key, unlike inside an action.
    EXPECT_EQ(toJSON(KeyChord{6, kCommand}).serialized(), R"({ "usage": 6, "modifiers": 8 })");
    EXPECT_EQ(*decode(R"({"usage":6,"modifiers":8})", decodeKeyChord), (KeyChord{6, kCommand}));
    // Inside a keystroke action the same object would read as a chord without modifiers.
    EXPECT_EQ(decode(R"({"usage":6})", decodeKeyChord).error().path, "modifiers");

    EXPECT_EQ(toJSON(AppTarget{"com.a", "A"}).serialized(),
              R"({ "bundleID": "com.a", "name": "A" })");
    // The keys may come in any order, although writing puts bundleID first.
    EXPECT_EQ(*decode(R"({"name":"A","bundleID":"com.a"})", decodeAppTarget),
              (AppTarget{"com.a", "A"}));
    EXPECT_EQ(decode(R"({"bundleID":"com.a"})", decodeAppTarget).error().kind,
              ErrorKind::keyNotFound);

    ScreenshotOptions options{Mode::window, Destination::clipboard};
    EXPECT_EQ(toJSON(options).serialized(), R"({ "mode": "window", "destination": "clipboard" })");
    EXPECT_EQ(*decode(R"({"mode":"window","destination":"clipboard"})", decodeScreenshotOptions),
              options);
    // An action would fill in the file destination here; alone, the missing key is an error that
    // names it.
    EXPECT_EQ(decode(R"({"mode":"window"})", decodeScreenshotOptions).error().path, "destination");

    // A media key on its own is the bare usage number, not an object.
    EXPECT_EQ(toJSON(MediaKey::mute).serialized(), "226");
    EXPECT_EQ(*decode("226", decodeMediaKey), MediaKey::mute);
    // Alone, a usage outside the table is an error, not volume up.
    EXPECT_EQ(decode("1", decodeMediaKey).error().kind, ErrorKind::dataCorrupted);
    // The set is written as its raw number: 9 is Ctrl 1 plus Super 8.
    EXPECT_EQ(toJSON(HIDModifiers{9}).serialized(), "9");

    // Enumerations are stored as their raw text, the same words that appear inside an action.
    EXPECT_EQ(toJSON(TeamsControl::camera).serialized(), R"("camera")");
    EXPECT_EQ(toJSON(Kind::openURL).serialized(), R"("openURL")");
    // A new control changes this count, a reminder to give it a summary row and a stored form
    // above.
    EXPECT_EQ(allCases<TeamsControl>().size(), 4u);
}

}  // namespace
}  // namespace tarn
