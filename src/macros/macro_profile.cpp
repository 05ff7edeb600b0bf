/*
 * Turns keys and profiles into stored JSON and back, builds the ready-made profiles, and maps a
 * touch on the panel to a key. Reading goes from profile to grid to key to action, and a required
 * part that cannot be read at one level makes the levels above it return none, so a caller gets no
 * half-read profile. The builders and the reader keep at least one grid and a current index inside
 * the list, because the touch lookup uses that index without checking it.
 */
#include "macros/macro_profile.h"

#include <algorithm>
#include <cassert>

#include "pages/home_grid_geometry.h"

namespace tarn {

namespace {

// A key's place on the grid is stored only as its position in this array, so the order must be
// kept.
JSONValue gridJSON(const MacroGrid& grid) {
    JSONArray keys;
    keys.reserve(grid.size());
    for (const MacroButton& key : grid) keys.push_back(key.toJSON());
    return keys;
}

// One unreadable key fails the grid; skipping it would shift every later key to another place. An
// empty list is accepted and gives an empty grid.
std::optional<MacroGrid> decodeGrid(const std::vector<JSONDecoder::Node>& nodes) {
    MacroGrid grid;
    grid.reserve(nodes.size());
    for (const auto& node : nodes) {
        auto key = MacroButton::decode(node);
        if (!key) return std::nullopt;
        grid.push_back(std::move(*key));
    }
    return grid;
}

// The id is a fresh random one from the member initializer; the tint and the toggle flags keep
// their defaults.
MacroButton mediaKey(std::string label, MediaKey key, DeviceIcon icon) {
    MacroButton button;
    button.label = std::move(label);
    button.action = MacroAction::media(key);
    button.icon = icon;
    return button;
}

}  // namespace

// With required false, an absent value and a malformed one both come back as none, and only the
// malformed text is reported here. A caller that must tell them apart tests for absence first, as
// MacroProfile::decode does.
std::optional<UUID> decodeUUID(const JSONDecoder::Node& node, bool required) {
    auto text = required ? node.string() : node.stringIfPresent();
    if (!text) return std::nullopt;
    auto uuid = UUID::fromString(*text);
    if (!uuid) node.fail("invalid UUID string \"" + *text + "\"");
    return uuid;
}

// The action's app is nullptr for any other kind, so an appIcon flag left on a key that no longer
// opens an app falls through to the emoji. With appIcon set, an app id "editor" gives
// "app:editor".
std::optional<std::string> MacroButton::imageKey() const {
    if (appIcon) {
        if (const AppTarget* app = action.app(); app && !app->appID.empty())
            return "app:" + app->appID;
    }
    return emoji;
}

bool MacroButton::hasImage() const {
    auto key = imageKey();
    // A device icon has no image key, so it needs its own test.
    return (key && key->starts_with("app:")) || emoji.has_value() || icon.has_value();
}

JSONValue MacroButton::toJSON() const {
    JSONObject object{{"id", id.uuidString()}, {"label", label}, {"action", action.toJSON()}};
    // An unset icon or emoji is left out of the object, which decode reads back as none.
    if (icon) object.setValue("icon", icon->rawValue());
    if (emoji) object.setValue("emoji", *emoji);
    object.setValue("appIcon", appIcon);
    // The qualifier is needed: inside this member, plain toJSON would find the member function and
    // hide the free one.
    object.setValue("tint", tarn::toJSON(tint));
    object.setValue("isToggle", isToggle);
    object.setValue("isActive", isActive);
    return object;
}

std::optional<MacroButton> MacroButton::decode(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    auto id = decodeUUID(node["id"], true);
    auto label = node["label"].string();
    auto action = MacroAction::decode(node["action"]);
    if (!id || !label || !action) return std::nullopt;

    MacroButton button;
    button.id = *id;
    button.label = std::move(*label);
    button.action = std::move(*action);
    auto iconNode = node["icon"];
    if (auto name = iconNode.stringIfPresent()) {
        // An unknown icon name fails the key instead of dropping the icon, and the failure is
        // reported on the icon's own node.
        button.icon = DeviceIcon::fromRawValue(*name);
        if (!button.icon) {
            iconNode.fail("unknown device icon \"" + *name + "\"");
            return std::nullopt;
        }
    }
    button.emoji = node["emoji"].stringIfPresent();
    // Absent flags and tint take the same defaults as a new key, so a record without them still
    // loads.
    button.appIcon = node["appIcon"].booleanIfPresent().value_or(false);
    button.tint = decodeStoredTextIfPresent<KeyTint>(node["tint"]).value_or(KeyTint::neutral);
    button.isToggle = node["isToggle"].booleanIfPresent().value_or(false);
    button.isActive = node["isActive"].booleanIfPresent().value_or(false);
    return button;
}

Result<MacroButton, DecodingError> MacroButton::fromJSON(const JSONValue& json) {
    return JSONDecoder::decode(json, [](const JSONDecoder::Node& node) { return decode(node); });
}

// The lambda runs on the first call only and later calls return the same object. Its ids are
// random, so they hold for one run and differ in the next.
const MacroProfile& MacroProfile::defaultProfile() {
    static const MacroProfile profile = [] {
        MacroProfile p;
        p.name = "Default";
        // The outer braces list the grids and the inner ones the keys of the single grid.
        p.grids = {{
            mediaKey("PREV", MediaKey::previousTrack, DeviceIcon::prev),
            mediaKey("PLAY", MediaKey::playPause, DeviceIcon::play),
            mediaKey("NEXT", MediaKey::nextTrack, DeviceIcon::next),
            mediaKey("MUTE", MediaKey::mute, DeviceIcon::mute),
            mediaKey("VOL-", MediaKey::volumeDown, DeviceIcon::volumeMid),
            mediaKey("VOL+", MediaKey::volumeUp, DeviceIcon::volumeMax),
        }};
        // Pads the six keys above with six blank ones to a full grid of 12.
        p.grids[0] = normalizedGrid(std::move(p.grids[0]));
        return p;
    }();
    return profile;
}

MacroProfile MacroProfile::empty(std::string name) {
    MacroProfile profile;
    profile.name = std::move(name);
    profile.grids = {blankGrid()};
    return profile;
}

MacroProfile MacroProfile::duplicate(std::string name) const {
    MacroProfile copy;
    copy.name = std::move(name);
    // A source without grids gives one grid without keys, so size() - 1 below cannot wrap around.
    copy.grids = grids.empty() ? std::vector<MacroGrid>{MacroGrid{}} : grids;
    for (MacroGrid& grid : copy.grids) {
        // Copying the grids copied the key ids too; without new ones, keys of both profiles would
        // share ids.
        for (MacroButton& key : grid) key.id = UUID::random();
    }
    copy.currentGrid = std::min(currentGrid, copy.grids.size() - 1);
    return copy;
}

MacroGrid MacroProfile::blankGrid() {
    // The parentheses ask for a count of keys, each constructed separately, so each gets its own
    // id. Filling with copies of one key would repeat a single id.
    return MacroGrid(kKeysPerGrid);
}

MacroGrid MacroProfile::normalizedGrid(MacroGrid grid) {
    // A grid of 15 keys keeps indices 0 to 11; one of 7 gets five blanks, each with its own id.
    if (grid.size() > kKeysPerGrid) {
        grid.erase(grid.begin() + kKeysPerGrid, grid.end());
    }
    while (grid.size() < kKeysPerGrid) grid.push_back(MacroButton::blank());
    return grid;
}

std::optional<size_t> MacroProfile::keyIndex(uint16_t x, uint16_t y) const {
    const std::optional<int> key = HomeGridGeometry::keyAt(x, y);
    if (!key) return std::nullopt;
    const auto index = static_cast<size_t>(*key);
    // Relies on currentGrid being a valid index; a profile without grids must not get here.
    const MacroGrid& grid = grids[currentGrid];
    // A grid read from storage can hold fewer than 12 keys, so the touched cell may have none. The
    // size test must come first, since the second test indexes the grid.
    if (index >= grid.size() || grid[index].action.kind() == MacroAction::Kind::unassigned)
        return std::nullopt;
    return index;
}

JSONValue MacroProfile::toJSON() const {
    assert(!grids.empty() && "every profile has a grid");
    JSONObject object{{"id", id.uuidString()}, {"version", version}, {"name", name}};
    // The first grid is stored under "buttons" and the rest under "morePages": three grids give
    // one list there and two here. A single-grid profile has neither "morePages" nor
    // "currentGrid", and decode then takes index 0.
    object.setValue("buttons", grids.empty() ? JSONValue(JSONArray{}) : gridJSON(grids[0]));
    if (grids.size() > 1) {
        JSONArray more;
        for (size_t i = 1; i < grids.size(); ++i) more.push_back(gridJSON(grids[i]));
        object.setValue("morePages", std::move(more));
        object.setValue("currentGrid", currentGrid);
    }
    JSONArray apps;
    for (const AppTarget& app : linkedApps) apps.push_back(tarn::toJSON(app));
    object.setValue("linkedApps", std::move(apps));
    return object;
}

std::optional<MacroProfile> MacroProfile::decode(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    MacroProfile profile;
    auto idNode = node["id"];
    // A record without an id keeps the random one made with the profile; an id that is present but
    // unreadable fails the read.
    if (!idNode.isAbsent()) {
        auto id = decodeUUID(idNode, false);
        if (!id) return std::nullopt;
        profile.id = *id;
    }
    auto version = node["version"].integer<int64_t>();
    auto name = node["name"].string();
    auto buttons = node["buttons"].elements();
    if (!version || !name || !buttons) return std::nullopt;
    profile.version = *version;
    profile.name = std::move(*name);

    auto first = decodeGrid(*buttons);
    if (!first) return std::nullopt;
    // Added even when it has no keys, so grids has at least one entry for the clamp below.
    profile.grids.push_back(std::move(*first));
    auto morePagesNode = node["morePages"];
    if (auto pages = morePagesNode.elementsIfPresent()) {
        for (const auto& page : *pages) {
            auto keys = page.elements();
            if (!keys) return std::nullopt;
            auto grid = decodeGrid(*keys);
            if (!grid) return std::nullopt;
            profile.grids.push_back(std::move(*grid));
        }
    }
    auto currentGrid = node["currentGrid"].integerIfPresent<int64_t>().value_or(0);
    // Values below 1 are handled before the cast, because a negative number would turn into a huge
    // size_t and select the last grid. With three grids, -1 gives 0 and 7 gives 2.
    profile.currentGrid =
        currentGrid < 1 ? 0 : std::min(static_cast<size_t>(currentGrid), profile.grids.size() - 1);
    if (auto apps = node["linkedApps"].elementsIfPresent()) {
        for (const auto& appNode : *apps) {
            auto app = decodeAppTarget(appNode);
            // One unreadable linked app fails the whole profile.
            if (!app) return std::nullopt;
            profile.linkedApps.push_back(std::move(*app));
        }
    }
    return profile;
}

Result<MacroProfile, DecodingError> MacroProfile::fromJSON(const JSONValue& json) {
    return JSONDecoder::decode(json, [](const JSONDecoder::Node& node) { return decode(node); });
}

}  // namespace tarn
