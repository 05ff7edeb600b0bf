#pragma once
// The system's record of whether the app opens at login. Registering and
// unregistering report a failure as the system's own description of it;
// reading the status cannot fail.
#include <string>

#include "base/result.h"

namespace tarn {

class LoginItemService {
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    virtual Result<Unit, std::string> registerApp() = 0;
    virtual Result<Unit, std::string> unregisterApp() = 0;
    // Where the user approves login items; does nothing where there is no such page.
    virtual void openLoginItemsSettings() = 0;
};

}  // namespace tarn
