/*
 * Decides how an edit made in the inspector becomes a stored change to a key. The functions keep
 * no state and answer from what they are passed; editKey alone touches the store. A control gives
 * it a change function, which may call setAction on the key it receives, and the edited copy of
 * the profile then goes to applyEdit.
 */
#include "macros/key_inspector_model.h"

#include "macros/profile_store.h"

namespace tarn {
namespace {

using Kind = MacroAction::Kind;

constexpr TintSwatch kSwatches[] = {
    {KeyTint::neutral, "Neutral", 0x8A9099}, {KeyTint::amber, "Amber", 0xFFB020},
    {KeyTint::blue, "Blue", 0x3B82F6},       {KeyTint::green, "Green", 0x22C55E},
    {KeyTint::red, "Red", 0xEF4444},
};

}  // namespace

std::string KeyInspectorModel::header(size_t index) {
    return "Key " + std::to_string(index + 1);
}

MacroAction KeyInspectorModel::startingAction(Kind kind) {
    return MacroAction::starting(kind);
}

bool KeyInspectorModel::isDeviceSent(Kind kind) {
    return kind == Kind::keystroke || kind == Kind::media || kind == Kind::typeText;
}

bool KeyInspectorModel::testKeyEnabled(const MacroAction& action, bool connected) {
    if (!action.isComplete()) return false;
    return !isDeviceSent(action.kind()) || connected;
}

std::string_view KeyInspectorModel::testKeyToolTip(Kind kind) {
    return isDeviceSent(kind) ? "Send through Tarn (Ctrl+T)" : "Run on this computer (Ctrl+T)";
}

std::optional<AppTarget> KeyInspectorModel::iconApp(const MacroAction& action) {
    const AppTarget* app = action.app();
    if (!app || app->appID.empty()) return std::nullopt;
    return *app;
}

void KeyInspectorModel::setAction(MacroButton& key, MacroAction action) {
    // Read before the assignment below, which overwrites the action it depends on.
    const bool hadApp = iconApp(key.action).has_value();
    key.action = std::move(action);
    const bool hasEmoji = key.emoji && !key.emoji->empty();
    // Replacing one app with another leaves appIcon as it was, and nothing here turns it off.
    if (iconApp(key.action) && !hadApp && !key.icon && !hasEmoji) key.appIcon = true;
}

std::span<const TintSwatch> KeyInspectorModel::swatches() {
    return kSwatches;
}

bool KeyInspectorModel::editKey(ProfileStore& store, size_t index, std::string_view actionName,
                                const std::function<void(MacroButton&)>& change) {
    MacroProfile edited = store.activeProfile();
    // Both positions are checked before change runs, so a refused edit neither calls it nor
    // reaches applyEdit.
    if (edited.currentGrid >= edited.grids.size()) return false;
    MacroGrid& grid = edited.grids[edited.currentGrid];
    if (index >= grid.size()) return false;
    change(grid[index]);
    store.applyEdit(edited, std::string(actionName));
    return true;
}

}  // namespace tarn
