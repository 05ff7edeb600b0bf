#pragma once
// Opens the settings window from anywhere in the app. The app installs the
// opener once it has a settings window; until then opening does nothing.
// Main thread only.
#include <functional>

namespace tarn {

void setSettingsOpener(std::function<void()> opener);
void openSettings();

}  // namespace tarn
