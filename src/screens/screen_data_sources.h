#pragma once
// The engine that feeds the values of the screens on show, as far as the
// device manager needs it so far: the notification that a value changed.
#include <functional>
#include <string>

namespace tarn {

class ScreenDataSources {
public:
    virtual ~ScreenDataSources() = default;
    // Main thread: the id of the screen one of whose values changed.
    std::function<void(const std::string& screenID)> onChange;
};

}  // namespace tarn
