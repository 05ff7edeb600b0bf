#pragma once
// The system's login items as a test drives them: the status is what the test
// sets, registering and unregistering fail with `failWith` while it holds a
// text, and each call is recorded.
#include <optional>
#include <string>
#include <vector>

#include "platform/login_item_service.h"

namespace tarn {

class FakeLoginItemService : public LoginItemService {
public:
    Status status() const override {
        ++statusReads;
        return current;
    }
    Result<Unit, std::string> registerApp() override {
        return attempt("register", wantsApproval ? Status::requiresApproval : Status::enabled);
    }
    Result<Unit, std::string> unregisterApp() override {
        return attempt("unregister", Status::notRegistered);
    }
    void openLoginItemsSettings() override { calls.push_back("open settings"); }

    Status current = Status::notRegistered;
    // Registering leaves the item waiting for approval.
    bool wantsApproval = false;
    std::optional<std::string> failWith;
    mutable int statusReads = 0;
    std::vector<std::string> calls;

private:
    Result<Unit, std::string> attempt(const char* call, Status after) {
        calls.push_back(call);
        if (failWith) return fail(*failWith);
        current = after;
        return Unit{};
    }
};

}  // namespace tarn
