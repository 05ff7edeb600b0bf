#pragma once

#include <string>
#include <utility>

#include "macros/macro_profile.h"

namespace tarn {

// A key that opens the app `id` and shows that app's icon.
inline MacroButton appKey(std::string id) {
    MacroButton key;
    key.label = "App";
    key.action = MacroAction::openApp({std::move(id), "App"});
    key.appIcon = true;
    return key;
}

}  // namespace tarn
