#pragma once
// What one key or screen button had of each action kind while it stays
// selected. A closed combo box writes every step of its arrows, so passing over
// other kinds would otherwise drop the app, text or chord the user had set;
// coming back to a kind gives back what it held.
#include <array>
#include <optional>

#include "macros/macro_action.h"

namespace tarn {

class ActionKindMemory {
public:
    // What to write when `kind` is picked in place of `current`: the last
    // action of that kind kept, else the kind's starting action. Keeps `current`.
    MacroAction choose(const MacroAction& current, MacroAction::Kind kind);
    // For another key or button.
    void forget() { kept_ = {}; }

private:
    static constexpr size_t kKinds = static_cast<size_t>(MacroAction::Kind::teams) + 1;
    std::array<std::optional<MacroAction>, kKinds> kept_;
};

}  // namespace tarn
