// How the editor writes a button's "action": key chords in the short form
// people write by hand, everything else in the macro action's stored form.
#include <algorithm>

#include "editor/screen_document.h"
#include "screens/screen_action.h"

namespace tarn {
namespace {

// Tried in this order; the screen format's reader gives each its usage.
const std::vector<std::string>& keyNameCandidates() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"return",   "escape", "delete", "tab",  "space",
                                         "forwarddelete", "home", "end", "pageup", "pagedown",
                                         "right",    "left",   "down",   "up"};
        for (int n = 1; n <= 20; ++n) list.push_back("f" + std::to_string(n));
        for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-=[]\\;',./`"))
            list.emplace_back(1, c);
        return list;
    }();
    return names;
}

struct ModifierName {
    std::string_view name;
    HIDModifiers bit;
};

constexpr ModifierName kModifierNames[] = {
    {"control", HIDModifiers::control()},
    {"option", HIDModifiers::option()},
    {"shift", HIDModifiers::shift()},
    {"command", HIDModifiers::command()},
};

}  // namespace

std::optional<std::string> ScreenDocument::keyName(uint16_t usage) {
    for (const std::string& name : keyNameCandidates()) {
        const auto chord = ScreenAction::keyUsage(name);
        // A character that needs shift is not the name of its key.
        if (chord && chord->usage == usage && chord->modifiers.isEmpty()) return name;
    }
    return std::nullopt;
}

JSONValue ScreenDocument::actionValue(const MacroAction& action) {
    if (const KeyChord* chord = action.keyChord()) {
        if (auto name = keyName(chord->usage)) {
            JSONObject object{{"kind", "keystroke"}, {"key", std::move(*name)}};
            JSONArray modifiers;
            for (const auto& modifier : kModifierNames) {
                if (chord->modifiers.contains(modifier.bit)) modifiers.emplace_back(modifier.name);
            }
            if (!modifiers.empty()) object.setValue("modifiers", JSONValue(std::move(modifiers)));
            return object;
        }
    }
    const JSONValue stored = action.toJSON();
    std::vector<JSONObject::Entry> entries;
    if (const JSONObject* object = stored.objectValue()) entries = object->entries();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    JSONObject value{{"kind", rawValue(action.kind())}};
    for (auto& entry : entries) value.setValue(entry.key, std::move(entry.value));
    return value;
}

}  // namespace tarn
