#pragma once
// The set of screen files in the Screens folder, as far as the device manager
// needs it so far. Nothing is read until start().
#include <functional>
#include <set>
#include <string>

#include "screens/screen_trust.h"

namespace tarn {

class CustomScreenStore {
public:
    explicit CustomScreenStore(ScreenTrust& trust) : trust_(trust) {}
    virtual ~CustomScreenStore() = default;

    ScreenTrust& trust() const { return trust_; }

    // Main thread: after the screens changed; a line for the diagnostics; the
    // ids of screens whose sprite sheet images changed on disk.
    std::function<void()> onChange;
    std::function<void(const std::string&)> onLog;
    std::function<void(const std::set<std::string>&)> onSheetChange;

    // Creates the folder when missing, loads every screen file and watches the folder.
    virtual void start() = 0;

private:
    ScreenTrust& trust_;
};

}  // namespace tarn
