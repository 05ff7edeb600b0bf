#pragma once
// The library of macro profiles, as far as the device manager needs it so far:
// the notification after every change of the profiles or the active profile.
#include <functional>

namespace tarn {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // Called on the main thread after every change.
    std::function<void()> onChange;
};

}  // namespace tarn
