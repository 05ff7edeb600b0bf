/*
 * Mirrors the login-item service's status in two flags and a failure text, with show() as the one
 * place that updates them and notifies.
 */
#include "app/login_item.h"

#include "platform/login_item_service.h"

namespace tarn {

LoginItem::LoginItem(LoginItemService& service) : service_(service) {
    refresh();
}

void LoginItem::refresh() {
    // Hands back the present failure, so reading the status again doesn't clear it.
    show(failure_);
}

void LoginItem::setEnabled(bool on) {
    auto result = on ? service_.registerApp() : service_.unregisterApp();
    // Success passes no failure, which clears the old one.
    show(result ? std::nullopt : std::optional(result.error()));
}

void LoginItem::show(std::optional<std::string> failure) {
    using Status = LoginItemService::Status;
    const Status status = service_.status();
    const bool enabled = status == Status::enabled || status == Status::requiresApproval;
    const bool approval = status == Status::requiresApproval;
    if (enabled == isEnabled_ && approval == needsApproval_ && failure == failure_) return;
    isEnabled_ = enabled;
    needsApproval_ = approval;
    failure_ = std::move(failure);
    // One notice for the fields an operation changed together.
    onChange();
}

}  // namespace tarn
