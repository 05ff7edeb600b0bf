#pragma once
// Macro profiles: named sets of up to 8 grids of 12 keys that the device's
// home page shows one grid at a time (4 columns, 3 rows), with the apps a
// profile switches with, their stored JSON form, the ready-made profiles and
// grids, and the hit test of a touch on the home grid.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_decoding.h"
#include "base/json_value.h"
#include "base/result.h"
#include "base/uuid.h"
#include "macros/macro_action.h"
#include "macros/stored_enum.h"
#include "pages/device_icon.h"
#include "pages/home_grid_geometry.h"

namespace tarn {

enum class KeyTint { neutral, amber, blue, green, red };

template <>
struct StoredTexts<KeyTint> {
    static constexpr std::string_view texts[] = {"neutral", "amber", "blue", "green", "red"};
};

// A stored identifier; a text that is not a UUID fails the read. An optional
// one is none when absent or null.
std::optional<UUID> decodeUUID(const JSONDecoder::Node& node, bool required);

struct MacroButton {
    UUID id = UUID::random();
    std::string label;
    MacroAction action;
    std::optional<DeviceIcon> icon;
    std::optional<std::string> emoji;
    // On an Open App key, show the app's icon.
    bool appIcon = false;
    KeyTint tint = KeyTint::neutral;
    // The key latches: each press flips isActive.
    bool isToggle = false;
    bool isActive = false;

    // A key with a fresh id and nothing on it.
    static MacroButton blank() { return {}; }

    // The name of the key's rendered bitmap: "app:" and the bundle id for an
    // app-icon key, else the emoji.
    std::optional<std::string> imageKey() const;
    bool hasImage() const;

    JSONValue toJSON() const;
    static std::optional<MacroButton> decode(const JSONDecoder::Node& node);
    static Result<MacroButton, DecodingError> fromJSON(const JSONValue& json);

    bool operator==(const MacroButton&) const = default;
};

using MacroGrid = std::vector<MacroButton>;

struct MacroProfile {
    static constexpr size_t kKeysPerGrid = HomeGridGeometry::keyCount;
    static constexpr size_t kColumns = HomeGridGeometry::columns;
    static constexpr size_t kRows = HomeGridGeometry::rows;

    UUID id = UUID::random();
    // Layout version of the record; every profile made here has 1.
    int64_t version = 1;
    std::string name;
    // Never empty; each grid lists its keys row by row.
    std::vector<MacroGrid> grids;
    // Always a valid index into grids.
    size_t currentGrid = 0;
    std::vector<AppTarget> linkedApps;

    // The profile used when nothing is stored; the same id all through a run.
    static const MacroProfile& defaultProfile();
    // A new profile of one blank grid.
    static MacroProfile empty(std::string name);
    // A copy with fresh ids for the profile and every key, and no linked apps.
    MacroProfile duplicate(std::string name) const;
    static MacroGrid blankGrid();
    // The grid cut to its first 12 keys or padded with blank keys to 12.
    static MacroGrid normalizedGrid(MacroGrid grid);

    // The index of the assigned key under a touch at (x, y) on the panel, in
    // the current grid; none in the gaps, off the grid or on an empty key.
    std::optional<size_t> keyIndex(uint16_t x, uint16_t y) const;

    // Grids are read as they are stored: neither cut, padded nor limited.
    JSONValue toJSON() const;
    static std::optional<MacroProfile> decode(const JSONDecoder::Node& node);
    static Result<MacroProfile, DecodingError> fromJSON(const JSONValue& json);

    bool operator==(const MacroProfile&) const = default;
};

}  // namespace tarn
