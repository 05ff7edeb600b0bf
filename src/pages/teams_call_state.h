#pragma once
// The Microsoft Teams call as the call integration reads it, and the reactions
// it can send. Value types only: the call page is built from them, and the
// call service above keeps and polls them.
#include <optional>
#include <string>

#include "base/scheduler.h"

namespace tarn {

// In the order the call page lays out its reaction buttons.
enum class TeamsReaction { like, love, applause, laugh, surprised };

struct TeamsCallState {
    bool inCall = false;
    // Absent when the call window does not show them.
    std::optional<bool> micMuted;
    std::optional<bool> cameraOn;
    std::optional<bool> handRaised;
    std::optional<std::string> presence;
    std::optional<WallTime> since;  // when the call started
    std::optional<std::string> title;
    bool operator==(const TeamsCallState&) const = default;
};

}  // namespace tarn
