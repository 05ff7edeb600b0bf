#pragma once
// Whether the app opens at login, as the system's login-item service sees it.
// The service's status is the only truth: it is read at creation, on
// refresh() and after every setEnabled(). A failed register or unregister
// leaves the system's text in failure() until a later attempt succeeds.
// `changed` follows a real change, once for the fields an operation changes. Main thread only.
#include <optional>
#include <string>

#include "base/signal.h"

namespace tarn {

class LoginItemService;

class LoginItem {
public:
    explicit LoginItem(LoginItemService& service);
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;

    // Registered, whether or not the user still has to approve it.
    bool isEnabled() const { return isEnabled_; }
    bool needsApproval() const { return needsApproval_; }
    const std::optional<std::string>& failure() const { return failure_; }

    void refresh();
    void setEnabled(bool on);

    Signal<> onChange;

private:
    // Reads the status and takes it with `failure`.
    void show(std::optional<std::string> failure);

    LoginItemService& service_;
    bool isEnabled_ = false;
    bool needsApproval_ = false;
    std::optional<std::string> failure_;
};

}  // namespace tarn
