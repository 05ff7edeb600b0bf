/*
 * Trades the current action for one of another kind, through an array indexed by kind.
 */
#include "macros/action_kind_memory.h"

namespace tarn {

MacroAction ActionKindMemory::choose(const MacroAction& current, MacroAction::Kind kind) {
    // Stored before the lookup, so picking the current kind again returns current unchanged.
    kept_[static_cast<size_t>(current.kind())] = current;
    const std::optional<MacroAction>& kept = kept_[static_cast<size_t>(kind)];
    return kept ? *kept : MacroAction::starting(kind);
}

}  // namespace tarn
