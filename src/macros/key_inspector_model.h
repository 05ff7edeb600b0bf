#pragma once
// What the key inspector decides, without a toolkit: the starting action of
// each kind, which kinds travel through the device, Test Key's state and help,
// the tint swatches, and the one way every control writes a key: read the
// active profile from the store, change the key at the position in a copy and
// hand the copy to applyEdit under the control's undo name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "macros/macro_profile.h"

namespace tarn {

class ProfileStore;

struct TintSwatch {
    KeyTint tint;
    std::string_view name;
    uint32_t rgb;
};

struct KeyInspectorModel {
    static constexpr std::string_view changeAction = "Change Action";
    static constexpr std::string_view editAction = "Edit Action";
    static constexpr std::string_view editLabel = "Edit Label";
    static constexpr std::string_view changeIcon = "Change Icon";
    static constexpr std::string_view changeTint = "Change Tint";
    static constexpr std::string_view changeLatching = "Change Latching";

    // "Key 1" for position 0.
    static std::string header(size_t index);
    // What a key gets when its kind is picked.
    static MacroAction startingAction(MacroAction::Kind kind);
    // Kinds whose press reaches the computer through the device as HID reports.
    static bool isDeviceSent(MacroAction::Kind kind);
    static bool testKeyEnabled(const MacroAction& action, bool connected);
    static std::string_view testKeyToolTip(MacroAction::Kind kind);
    // The app the icon picker may show: an Open App action's, once chosen.
    static std::optional<AppTarget> iconApp(const MacroAction& action);
    // Sets the action; a key that gets its first app shows that app's icon
    // unless it already has a symbol or an emoji.
    static void setAction(MacroButton& key, MacroAction action);
    // In swatch order.
    static std::span<const TintSwatch> swatches();

    // Changes the key at index of the active profile's current grid as one
    // edit; false, changing nothing, when the position is not in that grid.
    static bool editKey(ProfileStore& store, size_t index, std::string_view actionName,
                        const std::function<void(MacroButton&)>& change);
};

}  // namespace tarn
