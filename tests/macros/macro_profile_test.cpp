/*
 * Exercises MacroProfile, MacroButton and KeyTint: hit-testing a point against the current grid,
 * building and duplicating profiles, and reading and writing their stored JSON. Small helpers
 * assemble keys, grids and JSON text, and the tests then compare whole values, so a field that
 * changes unexpectedly shows up even when no line names it. Identifiers differ from run to run
 * unless a test pins them, which is why ids are either copied into the expected value or set from
 * the constants below. The stored-form tests go both ways, from value to exact text and from that
 * text back to an equal value. The malformed-input test checks the error kind and the path to the
 * offending element.
 */
#include "macros/macro_profile.h"

#include <gtest/gtest.h>

#include <set>

namespace tarn {
namespace {

using ErrorKind = DecodingError::Kind;

// Written in upper case because that is the form toJSON produces; the stored-form tests compare
// this text exactly.
constexpr char kKeyID[] = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr char kProfileID[] = "00000000-0000-4000-8000-0000000000AB";

// Parses text that a test expects to be well-formed JSON. The check is EXPECT rather than ASSERT
// because gtest's fatal assertions need a function returning void, so on bad text the failure is
// recorded and a default JSONValue is handed on.
JSONValue parsedJSON(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : JSONValue();
}

// Sets just the label and action and leaves every other field, the id included, at MacroButton's
// default. A test that compares stored text therefore has to assign the id itself.
MacroButton profileKey(std::string label, MacroAction action) {
    MacroButton button;
    button.label = std::move(label);
    button.action = std::move(action);
    return button;
}

// Makes a grid of exactly count keys, which need not be the usual twelve. Each key gets a typeText
// action because an unassigned key is not found by keyIndex.
MacroGrid assignedGrid(size_t count) {
    MacroGrid grid;
    for (size_t i = 0; i < count; ++i)
        grid.push_back(profileKey("K" + std::to_string(i), MacroAction::typeText("x")));
    return grid;
}

// Replaces the single grid that empty() supplies with the given ones, unpadded, and stores current
// without checking it against them. That lets tests build short, empty or gridless profiles.
MacroProfile profileWith(std::vector<MacroGrid> grids, size_t current = 0) {
    MacroProfile profile = MacroProfile::empty("P");
    profile.grids = std::move(grids);
    profile.currentGrid = current;
    return profile;
}

// A key as written, with the fields that differ from a blank key spliced in.
std::string keyJSON(std::string_view id, std::string_view label, std::string_view action,
                    std::string_view extra = "") {
    // The action goes in as raw JSON while id and label are put between quotes without escaping.
    // Anything in extra lands just before the closing brace, so it must begin with its own comma,
    // as in ,"icon":"rocket".
    return R"({"id":")" + std::string(id) + R"(","label":")" + std::string(label) +
           R"(","action":)" + std::string(action) + std::string(extra) + "}";
}

TEST(MacroProfile, KeyIndexAtCentresEdgesGapsAndOffGrid) {
    // All twelve keys are assigned, so a nullopt in this test can come only from the geometry and
    // not from an empty key.
    const MacroProfile profile = profileWith({assignedGrid(12)});
    // Every key's centre and its four corners.
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            // Keys repeat every 118 across and 85 down, starting at (8, 36). Each covers 110 by
            // 77, which leaves a gap of 8 both ways. For row 1, column 2 this gives left 244, top
            // 121 and index 1 * 4 + 2 = 6.
            const int left = 8 + 118 * static_cast<int>(column);
            const int top = 36 + 85 * static_cast<int>(row);
            const size_t index = row * 4 + column;
            // The far corners use 109 and 76 because the edges are inclusive on the left and top
            // and exclusive on the right and bottom: a key 110 wide starting at 8 ends at 117.
            for (auto [x, y] : {std::pair{left + 55, top + 38},
                                {left, top},
                                {left + 109, top},
                                {left, top + 76},
                                {left + 109, top + 76}}) {
                EXPECT_EQ(profile.keyIndex(x, y), index) << x << "," << y;
            }
            // Just past the right and bottom edges lie the gaps.
            EXPECT_EQ(profile.keyIndex(left + 110, top + 38), std::nullopt) << index;
            // 117 and 84 are the last offsets inside the gap; one further and the next column or
            // row begins.
            EXPECT_EQ(profile.keyIndex(left + 117, top + 38), std::nullopt) << index;
            EXPECT_EQ(profile.keyIndex(left + 55, top + 77), std::nullopt) << index;
            EXPECT_EQ(profile.keyIndex(left + 55, top + 84), std::nullopt) << index;
        }
    }
    // Absolute points, so an error in the formula above cannot hide itself. The last key starts at
    // (362, 206) and ends at (471, 282). At (480, 100) the column works out as (480 - 8) / 118 =
    // 4, which without a bound would give index 4, the first key of the next row. Points left of 8
    // or above 36 guard the subtraction of the origin, and y = 291 is where a fourth row would
    // start.
    const std::pair<std::pair<uint16_t, uint16_t>, std::optional<size_t>> cases[] = {
        {{8, 36}, 0},
        {{117, 112}, 0},
        {{118, 36}, std::nullopt},
        {{126, 36}, 1},
        {{471, 282}, 11},
        {{479, 290}, std::nullopt},
        {{7, 36}, std::nullopt},
        {{8, 35}, std::nullopt},
        {{0, 0}, std::nullopt},
        {{240, 10}, std::nullopt},
        {{240, 300}, std::nullopt},
        {{480, 100}, std::nullopt},
        {{65535, 65535}, std::nullopt},
        {{471, 291}, std::nullopt},
    };
    for (const auto& [point, index] : cases)
        EXPECT_EQ(profile.keyIndex(point.first, point.second), index)
            << point.first << "," << point.second;
}

TEST(MacroProfile, KeyIndexSkipsEmptyKeysAndReadsTheCurrentGrid) {
    MacroGrid grid = assignedGrid(6);
    // Only the action decides whether a key can be hit. This one keeps a label and an icon and
    // still yields nullopt.
    grid[2].action = MacroAction::unassigned();
    grid[2].label = "labelled but empty";
    grid[2].icon = DeviceIcon::play;
    const MacroProfile profile = profileWith({grid});
    EXPECT_EQ(profile.keyIndex(8 + 118 * 2, 36), std::nullopt);
    EXPECT_EQ(profile.keyIndex(8 + 118, 36), 1u);
    EXPECT_EQ(profile.keyIndex(8 + 118 * 3, 36 + 85), std::nullopt);  // index 7 of 6 keys
    // Index 5 is the last key of this short grid, so it is found while index 7 above is past the
    // end.
    EXPECT_EQ(profile.keyIndex(8 + 118, 36 + 85), 5u);

    // The same point is assigned on grid 0 and blank on grid 1, so a lookup that ignored
    // currentGrid would return 0 for (8, 36).
    MacroGrid second = MacroProfile::blankGrid();
    second[7].action = MacroAction::media(MediaKey::mute);
    const MacroProfile paged = profileWith({assignedGrid(12), second}, 1);
    EXPECT_EQ(paged.keyIndex(8, 36), std::nullopt);
    EXPECT_EQ(paged.keyIndex(8 + 118 * 3, 36 + 85), 7u);
}

TEST(MacroProfile, DefaultProfile) {
    const MacroProfile& profile = MacroProfile::defaultProfile();
    // Comparing addresses shows that every call returns the same object. The profile's id
    // therefore stays stable, unlike empty(), which makes a new id on each call.
    EXPECT_EQ(&profile, &MacroProfile::defaultProfile());
    EXPECT_EQ(profile.id, MacroProfile::defaultProfile().id);
    EXPECT_EQ(profile.name, "Default");
    EXPECT_EQ(profile.version, 1);
    EXPECT_EQ(profile.currentGrid, 0u);
    EXPECT_TRUE(profile.linkedApps.empty());
    ASSERT_EQ(profile.grids.size(), 1u);
    const MacroGrid& grid = profile.grids[0];
    ASSERT_EQ(grid.size(), 12u);
    struct Row {
        std::string_view label;
        MediaKey media;
        DeviceIcon icon;
    };
    // Row order is key order: the entries describe keys 0 to 5, and the remaining six keys are
    // expected to be blank.
    const Row rows[] = {
        {"PREV", MediaKey::previousTrack, DeviceIcon::prev},
        {"PLAY", MediaKey::playPause, DeviceIcon::play},
        {"NEXT", MediaKey::nextTrack, DeviceIcon::next},
        {"MUTE", MediaKey::mute, DeviceIcon::mute},
        {"VOL-", MediaKey::volumeDown, DeviceIcon::volumeMid},
        {"VOL+", MediaKey::volumeUp, DeviceIcon::volumeMax},
    };
    std::set<UUID> ids;
    for (size_t i = 0; i < grid.size(); ++i) {
        const MacroButton& button = grid[i];
        ids.insert(button.id);
        // The expected key starts blank and borrows the actual id, so the comparison covers every
        // other field, such as tint and the toggle flags, without depending on a generated
        // identifier.
        MacroButton expected = MacroButton::blank();
        expected.id = button.id;
        if (i < std::size(rows)) {
            expected.label = rows[i].label;
            expected.action = MacroAction::media(rows[i].media);
            expected.icon = rows[i].icon;
        }
        EXPECT_EQ(button, expected) << i;
    }
    // A set drops repeats, so a size of 12 means no two keys share an id.
    EXPECT_EQ(ids.size(), 12u);
}

TEST(MacroProfile, EmptyBlankAndNormalizedGrids) {
    const MacroProfile profile = MacroProfile::empty("Work");
    EXPECT_EQ(profile.name, "Work");
    EXPECT_EQ(profile.version, 1);
    // Two profiles with the same name still get separate ids, so a name does not identify a
    // profile.
    EXPECT_NE(profile.id, MacroProfile::empty("Work").id);
    ASSERT_EQ(profile.grids.size(), 1u);
    EXPECT_EQ(profile.currentGrid, 0u);
    EXPECT_TRUE(profile.linkedApps.empty());

    const MacroGrid blank = MacroProfile::blankGrid();
    ASSERT_EQ(blank.size(), 12u);
    // Blank keys are equal in content but must differ in id, which the set's size confirms after
    // the loop.
    std::set<UUID> ids;
    for (const MacroButton& button : blank) {
        ids.insert(button.id);
        EXPECT_EQ(button.label, "");
        EXPECT_EQ(button.action, MacroAction::unassigned());
        EXPECT_FALSE(button.icon || button.emoji || button.appIcon || button.isToggle ||
                     button.isActive);
        EXPECT_EQ(button.tint, KeyTint::neutral);
    }
    EXPECT_EQ(ids.size(), 12u);

    // Normalizing cuts from the end: of 13 keys the first 12 survive. The comparison includes ids,
    // so the kept keys are the originals and not rebuilt ones.
    const MacroGrid thirteen = assignedGrid(13);
    EXPECT_EQ(MacroProfile::normalizedGrid(thirteen),
              MacroGrid(thirteen.begin(), thirteen.begin() + 12));
    const MacroGrid eleven = assignedGrid(11);
    // With 11 keys, one unassigned key is appended at index 11 and the first 11 are untouched. An
    // empty grid is filled to 12 the same way.
    const MacroGrid padded = MacroProfile::normalizedGrid(eleven);
    ASSERT_EQ(padded.size(), 12u);
    EXPECT_EQ(MacroGrid(padded.begin(), padded.begin() + 11), eleven);
    EXPECT_EQ(padded[11].action, MacroAction::unassigned());
    const MacroGrid twelve = assignedGrid(12);
    EXPECT_EQ(MacroProfile::normalizedGrid(twelve), twelve);
    EXPECT_EQ(MacroProfile::normalizedGrid({}).size(), 12u);
}

TEST(MacroProfile, DuplicateGetsFreshIdentitiesAndNoLinks) {
    // Starts from values that differ from a new profile's in version, current grid, toggle state,
    // tint and links, so the checks below can tell what is carried over from what is reset.
    MacroProfile original = profileWith({assignedGrid(12), assignedGrid(12)}, 1);
    original.version = 3;
    original.grids[0][0].isToggle = original.grids[0][0].isActive = true;
    original.grids[0][0].tint = KeyTint::red;
    original.linkedApps = {{"com.a", "A"}, {"com.b", "B"}};

    const MacroProfile copy = original.duplicate("Copy");
    EXPECT_EQ(copy.name, "Copy");
    EXPECT_EQ(copy.version, 1);
    EXPECT_NE(copy.id, original.id);
    EXPECT_TRUE(copy.linkedApps.empty());
    // The page shown is carried over, while version returns to 1 and the linked apps are dropped.
    EXPECT_EQ(copy.currentGrid, 1u);
    ASSERT_EQ(copy.grids.size(), 2u);
    // Ids are collected across both grids, so a copied key that took over the id of a key on the
    // other grid would be caught too.
    std::set<UUID> originalIds;
    for (const auto& grid : original.grids)
        for (const auto& button : grid) originalIds.insert(button.id);
    for (size_t g = 0; g < 2; ++g) {
        for (size_t i = 0; i < 12; ++i) {
            // The expected key is the original with just the id swapped, which means label,
            // action, tint and even the isActive state must survive duplication.
            MacroButton expected = original.grids[g][i];
            EXPECT_FALSE(originalIds.contains(copy.grids[g][i].id));
            expected.id = copy.grids[g][i].id;
            EXPECT_EQ(copy.grids[g][i], expected);
        }
    }

    // A current grid outside the list cannot be carried over: 4 with a single grid becomes 0.
    MacroProfile outOfRange = profileWith({assignedGrid(1)});
    outOfRange.currentGrid = 4;
    EXPECT_EQ(outOfRange.duplicate("x").currentGrid, 0u);
    // A profile without grids gets one on duplication so that currentGrid 0 is a valid index. That
    // grid holds no keys and is not padded to twelve.
    MacroProfile gridless = profileWith({});
    const MacroProfile fromGridless = gridless.duplicate("x");
    ASSERT_EQ(fromGridless.grids.size(), 1u);
    EXPECT_TRUE(fromGridless.grids[0].empty());
    EXPECT_EQ(fromGridless.currentGrid, 0u);
}

// Pins down which image wins. The app icon comes first, but only when appIcon is set and the
// action opens an app that has a bundle identifier; its key is then "app:" plus that identifier.
// Otherwise the emoji is its own key. A DeviceIcon makes hasImage true yet gives no image key, so
// the two methods can disagree.
TEST(MacroButton, ImageKeyAndHasImage) {
    struct Case {
        bool appIcon;
        MacroAction action;
        std::optional<std::string> emoji;
        std::optional<DeviceIcon> icon;
        std::optional<std::string> imageKey;
        bool hasImage;
    };
    // An open-app action alone is not an image: with appIcon false and no emoji, the fourth row
    // expects neither a key nor an image.
    const auto app = MacroAction::openApp({"com.example.Mail", "Mail"});
    const auto noBundle = MacroAction::openApp({"", "Mail"});
    const Case cases[] = {
        {true, app, std::nullopt, std::nullopt, "app:com.example.Mail", true},
        {true, app, "🙂", std::nullopt, "app:com.example.Mail", true},
        {false, app, "🙂", std::nullopt, "🙂", true},
        {false, app, std::nullopt, std::nullopt, std::nullopt, false},
        {true, noBundle, "🙂", std::nullopt, "🙂", true},
        {true, noBundle, std::nullopt, std::nullopt, std::nullopt, false},
        {true, MacroAction::typeText("x"), std::nullopt, std::nullopt, std::nullopt, false},
        {false, MacroAction(), std::nullopt, DeviceIcon::play, std::nullopt, true},
        {false, MacroAction(), "", std::nullopt, "", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        MacroButton button;
        button.appIcon = c.appIcon;
        button.action = c.action;
        button.emoji = c.emoji;
        button.icon = c.icon;
        EXPECT_EQ(button.imageKey(), c.imageKey) << i;
        EXPECT_EQ(button.hasImage(), c.hasImage) << i;
    }
}

TEST(MacroButton, StoredForm) {
    MacroButton button;
    button.id = *UUID::fromString(kKeyID);
    button.label = "Copy";
    button.action = MacroAction::keystroke({6, HIDModifiers::command()});
    // The text is compared exactly, so key order and spacing matter. With no icon or emoji those
    // keys are left out, while false flags and the neutral tint are still written.
    const std::string plain =
        R"({ "id": "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "label": "Copy", "action": { "kind": "keystroke", "usage": 6, "modifiers": 8 }, "appIcon": false, "tint": "neutral", "isToggle": false, "isActive": false })";
    EXPECT_EQ(button.toJSON().serialized(), plain);
    EXPECT_EQ(*MacroButton::fromJSON(parsedJSON(plain)), button);

    // Fills in the fields the plain form lacked or held at their defaults. In the text, icon and
    // emoji come between action and appIcon.
    button.icon = DeviceIcon::eyeOpen;
    button.emoji = "📋";
    button.appIcon = true;
    button.tint = KeyTint::green;
    button.isToggle = button.isActive = true;
    const std::string full =
        R"({ "id": "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "label": "Copy", "action": { "kind": "keystroke", "usage": 6, "modifiers": 8 }, "icon": "eyeOpen", "emoji": "📋", "appIcon": true, "tint": "green", "isToggle": true, "isActive": true })";
    EXPECT_EQ(button.toJSON().serialized(), full);
    EXPECT_EQ(*MacroButton::fromJSON(parsedJSON(full)), button);

    // Optional keys default; lower-case identifiers read and are written upper-case.
    auto minimal = MacroButton::fromJSON(parsedJSON(
        R"({"id":"6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","label":"","action":{"kind":"unassigned"},"tint":"amber","icon":null,"emoji":null})"));
    // ASSERT stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(minimal.ok()) << minimal.error().description();
    EXPECT_EQ(minimal->id.uuidString(), kKeyID);
    EXPECT_EQ(minimal->tint, KeyTint::amber);
    EXPECT_FALSE(minimal->isToggle || minimal->isActive || minimal->appIcon);
    // The input gives null for both, and null reads the same as a missing key.
    EXPECT_FALSE(minimal->icon || minimal->emoji);
}

TEST(MacroProfile, StoredForm) {
    MacroProfile profile = profileWith({{profileKey("A", MacroAction::media(MediaKey::mute))}});
    profile.id = *UUID::fromString(kProfileID);
    profile.grids[0][0].id = *UUID::fromString(kKeyID);
    // The mute key is stored as usage 226, its number among the HID consumer controls.
    const std::string key =
        R"({ "id": "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "label": "A", "action": { "kind": "media", "usage": 226 }, "appIcon": false, "tint": "neutral", "isToggle": false, "isActive": false })";
    // A profile with one grid writes neither "morePages" nor "currentGrid", but "linkedApps" is
    // written even when empty.
    const std::string single =
        R"({ "id": "00000000-0000-4000-8000-0000000000AB", "version": 1, "name": "P", "buttons": [)" +
        key + R"(], "linkedApps": [] })";
    EXPECT_EQ(profile.toJSON().serialized(), single);
    EXPECT_EQ(*MacroProfile::fromJSON(parsedJSON(single)), profile);

    // Later grids go under "morePages", with the current grid beside them.
    profile.grids = {profile.grids[0], {}, profile.grids[0]};
    // The index counts the "buttons" grid as 0, so 2 means the second entry of "morePages". The
    // empty middle grid is stored as [] and must not be skipped, or the index would point
    // elsewhere.
    profile.currentGrid = 2;
    profile.linkedApps = {{"com.a", "A"}};
    const std::string paged =
        R"({ "id": "00000000-0000-4000-8000-0000000000AB", "version": 1, "name": "P", "buttons": [)" +
        key + R"(], "morePages": [[], [)" + key +
        R"(]], "currentGrid": 2, "linkedApps": [{ "bundleID": "com.a", "name": "A" }] })";
    EXPECT_EQ(profile.toJSON().serialized(), paged);
    EXPECT_EQ(*MacroProfile::fromJSON(parsedJSON(paged)), profile);
}

TEST(MacroProfile, ReadingRules) {
    const std::string key = keyJSON(kKeyID, "A", R"({"kind":"media","usage":226})");
    // Reads a profile with one key and splices rest in after "buttons", so rest must start with a
    // comma. The text has no profile id. The error is looked at only when the check fails, because
    // gtest evaluates the streamed message only then.
    auto read = [&](std::string_view rest) {
        std::string text =
            R"({"version":1,"name":"P","buttons":[)" + key + "]" + std::string(rest) + "}";
        auto profile = MacroProfile::fromJSON(parsedJSON(text));
        EXPECT_TRUE(profile.ok()) << text << ": " << profile.error().description();
        return profile.ok() ? *profile : MacroProfile();
    };
    // A stored index is pulled into range instead of being rejected: 5 with two grids becomes 1,
    // -3 becomes 0, and 4 with a single grid becomes 0. Missing or null gives 0.
    const std::pair<std::string_view, size_t> currentGrids[] = {
        {"", 0},
        {R"(,"morePages":[[],[]])", 0},
        {R"(,"morePages":[[]],"currentGrid":5)", 1},
        {R"(,"morePages":[[]],"currentGrid":-3)", 0},
        {R"(,"morePages":[[]],"currentGrid":1)", 1},
        {R"(,"morePages":[[],[]],"currentGrid":null)", 0},
        {R"(,"currentGrid":4)", 0},
        {R"(,"morePages":null,"linkedApps":null)", 0},
    };
    for (const auto& [rest, current] : currentGrids)
        EXPECT_EQ(read(rest).currentGrid, current) << rest;

    // Grids are kept as stored: no padding, cutting or limit.
    std::string nine = R"(,"morePages":[)";
    // Adds eight grids of two keys to the one in "buttons", giving nine. The comma is written
    // before every grid but the first. All these keys carry the same id, and reading accepts that.
    for (int i = 0; i < 8; ++i) nine += std::string(i ? "," : "") + "[" + key + "," + key + "]";
    const MacroProfile many = read(nine + "]");
    ASSERT_EQ(many.grids.size(), 9u);
    EXPECT_EQ(many.grids[0].size(), 1u);
    EXPECT_EQ(many.grids[8].size(), 2u);

    // Without an id, each read makes a fresh one.
    EXPECT_NE(read("").id, read("").id);
    EXPECT_TRUE(read("").linkedApps.empty());
    // A version other than 1 is read as it is; the store migrates it.
    EXPECT_EQ(
        MacroProfile::fromJSON(parsedJSON(R"({"version":0,"name":"P","buttons":[]})"))->version, 0);
}

TEST(MacroProfile, MalformedStoredFormsNameTheirPlace) {
    const std::string good = keyJSON(kKeyID, "A", R"({"kind":"media","usage":226})");
    // Wraps key texts in an otherwise valid profile, so that the one defect in a row is the error
    // reported.
    auto profileText = [&](std::string_view buttons, std::string_view rest = "") {
        return R"({"id":")" + std::string(kProfileID) + R"(","version":1,"name":"P","buttons":[)" +
               std::string(buttons) + "]" + std::string(rest) + "}";
    };
    // The path is the route from the root to the bad element, with array indexes from 0; it is
    // empty when the root itself is wrong.
    struct Case {
        std::string json;
        ErrorKind kind;
        std::string_view path;
    };
    // The kinds divide as follows: keyNotFound for a missing required key, valueNotFound for null
    // where a value is needed, typeMismatch for the wrong JSON type, and dataCorrupted for the
    // right type with an unusable value, such as version 1.5. Icon names and action kinds are
    // case-sensitive, and 1 does not pass as a boolean. In morePages[1][1].id the first index
    // counts within "morePages", so it names the profile's third grid.
    const Case cases[] = {
        {"[]", ErrorKind::typeMismatch, ""},
        {R"({"name":"P","buttons":[]})", ErrorKind::keyNotFound, "version"},
        {R"({"version":1.5,"name":"P","buttons":[]})", ErrorKind::dataCorrupted, "version"},
        {R"({"version":"1","name":"P","buttons":[]})", ErrorKind::typeMismatch, "version"},
        {R"({"version":1,"buttons":[]})", ErrorKind::keyNotFound, "name"},
        {R"({"version":1,"name":null,"buttons":[]})", ErrorKind::valueNotFound, "name"},
        {R"({"version":1,"name":"P"})", ErrorKind::keyNotFound, "buttons"},
        {R"({"version":1,"name":"P","buttons":{}})", ErrorKind::typeMismatch, "buttons"},
        {R"({"id":"not-a-uuid","version":1,"name":"P","buttons":[]})", ErrorKind::dataCorrupted,
         "id"},
        {R"({"id":7,"version":1,"name":"P","buttons":[]})", ErrorKind::typeMismatch, "id"},
        {profileText(good + ",3"), ErrorKind::typeMismatch, "buttons[1]"},
        {profileText(good + "," + keyJSON(kKeyID, "B", R"({"kind":"Keystroke"})")),
         ErrorKind::dataCorrupted, "buttons[1].action.kind"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"keystroke","usage":99999})")),
         ErrorKind::dataCorrupted, "buttons[0].action.usage"},
        {profileText(R"({"label":"B","action":{"kind":"unassigned"}})"), ErrorKind::keyNotFound,
         "buttons[0].id"},
        {profileText(keyJSON("6F1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", "B", R"({"kind":"unassigned"})")),
         ErrorKind::dataCorrupted, "buttons[0].id"},
        {profileText(R"({"id":")" + std::string(kKeyID) + R"(","action":{"kind":"unassigned"}})"),
         ErrorKind::keyNotFound, "buttons[0].label"},
        {profileText(R"({"id":")" + std::string(kKeyID) + R"(","label":"B"})"),
         ErrorKind::keyNotFound, "buttons[0].action"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"unassigned"})", R"(,"icon":"rocket")")),
         ErrorKind::dataCorrupted, "buttons[0].icon"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"unassigned"})", R"(,"icon":"Play")")),
         ErrorKind::dataCorrupted, "buttons[0].icon"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"unassigned"})", R"(,"tint":"purple")")),
         ErrorKind::dataCorrupted, "buttons[0].tint"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"unassigned"})", R"(,"isToggle":1)")),
         ErrorKind::typeMismatch, "buttons[0].isToggle"},
        {profileText(keyJSON(kKeyID, "B", R"({"kind":"unassigned"})", R"(,"emoji":5)")),
         ErrorKind::typeMismatch, "buttons[0].emoji"},
        {profileText(good, R"(,"morePages":[[)" + good + "],[" + good + R"(,{"id":"x"}]])"),
         ErrorKind::dataCorrupted, "morePages[1][1].id"},
        {profileText(good, R"(,"morePages":[{}])"), ErrorKind::typeMismatch, "morePages[0]"},
        {profileText(good, R"(,"morePages":[[]],"currentGrid":1.5)"), ErrorKind::dataCorrupted,
         "currentGrid"},
        {profileText(good, R"(,"linkedApps":[{"bundleID":"com.a"}])"), ErrorKind::keyNotFound,
         "linkedApps[0].name"},
        {profileText(good, R"(,"linkedApps":{})"), ErrorKind::typeMismatch, "linkedApps"},
    };
    for (const auto& c : cases) {
        auto profile = MacroProfile::fromJSON(parsedJSON(c.json));
        // Fatal, because error() below is meaningful only on a failed result.
        ASSERT_FALSE(profile.ok()) << c.json;
        EXPECT_EQ(profile.error().kind, c.kind) << c.json << ": " << profile.error().description();
        EXPECT_EQ(profile.error().path, c.path) << c.json;
    }
    // Picks the "Keystroke" row by position, so a row added or removed ahead of it means changing
    // this index. The description quotes the unknown kind as it was written.
    auto unknownKind = MacroProfile::fromJSON(parsedJSON(cases[11].json));
    EXPECT_EQ(unknownKind.error().description(), "Unknown action kind Keystroke");
}

// These texts are what saved profiles contain, so renaming one would make existing files
// unreadable.
TEST(KeyTint, StoredTexts) {
    const std::pair<KeyTint, std::string_view> rows[] = {{KeyTint::neutral, "neutral"},
                                                         {KeyTint::amber, "amber"},
                                                         {KeyTint::blue, "blue"},
                                                         {KeyTint::green, "green"},
                                                         {KeyTint::red, "red"}};
    auto all = allCases<KeyTint>();
    // Fatal because the loop indexes rows by the size of all; it also fails when a tint is added
    // without a row here.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], rows[i].first);
        EXPECT_EQ(toJSON(rows[i].first).serialized(), "\"" + std::string(rows[i].second) + "\"");
        EXPECT_EQ(fromRawValue<KeyTint>(rows[i].second), rows[i].first);
    }
    // Matching is exact, so a capital letter is enough to make the text unknown.
    EXPECT_EQ(fromRawValue<KeyTint>("Amber"), std::nullopt);
}

}  // namespace
}  // namespace tarn
