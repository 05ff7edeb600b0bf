#pragma once
// A custom-screen button's "action" object. Besides the stored form of a
// macro action, a keystroke may name its key and modifiers in words
// ("key": "k", "modifiers": ["command", "shift"]); reading turns them into the
// stored usage and modifier bits, and every reading error into one short
// message for the screen file's findings. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_value.h"
#include "base/result.h"
#include "macros/key_chord.h"
#include "macros/macro_action.h"

namespace tarn::ScreenAction {

struct Problem {
    std::string message;
    bool operator==(const Problem&) const = default;
};

// A named key ("return", "pageup"...), a function key "f1" to "f20", or one
// character as a US layout types it; none otherwise. Case does not matter.
std::optional<KeyChord> keyUsage(std::string_view key);

Result<MacroAction, Problem> parseAction(const JSONObject& object);

}  // namespace tarn::ScreenAction
