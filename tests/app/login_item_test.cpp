// The login item over a fake of the system's service.
#include "app/login_item.h"

#include <gtest/gtest.h>

#include "support/fake_login_item_service.h"

namespace tarn {
namespace {

using LoginStatus = LoginItemService::Status;

// The members are destroyed in reverse order, so watched goes before told and item, which its
// callback uses. The service comes first because item is built over a reference to it.
struct LoginItemFixture {
    LoginItemFixture() {
        watched = item.onChange.connect([this] {
            // Each notification adds one line built from the item's state at that moment. An item
            // that is enabled, waits for approval and has no failure gives "on waiting".
            told.push_back(std::string(item.isEnabled() ? "on" : "off") +
                           (item.needsApproval() ? " waiting" : "") +
                           (item.failure() ? " " + *item.failure() : ""));
        });
    }
    FakeLoginItemService service;
    LoginItem item{service};
    std::vector<std::string> told;
    Connection watched;
};

TEST(LoginItem, MirrorsEachStatusOfTheService) {
    struct StatusCase {
        LoginStatus status;
        bool enabled;
        bool approval;
    };
    // An item that still needs approval counts as enabled too, so both flags are true for
    // requiresApproval.
    constexpr StatusCase kLoginStatuses[] = {
        {LoginStatus::notRegistered, false, false},
        {LoginStatus::enabled, true, false},
        {LoginStatus::requiresApproval, true, true},
        {LoginStatus::notFound, false, false},
    };
    for (const auto& c : kLoginStatuses) {
        FakeLoginItemService service;
        service.current = c.status;
        // Created, it has read the status already.
        LoginItem item(service);
        EXPECT_EQ(item.isEnabled(), c.enabled) << static_cast<int>(c.status);
        EXPECT_EQ(item.needsApproval(), c.approval) << static_cast<int>(c.status);
        EXPECT_FALSE(item.failure());
    }
}

TEST(LoginItem, WaitsForApprovalUntilARefreshSeesItGiven) {
    LoginItemFixture f;
    f.service.wantsApproval = true;
    f.item.setEnabled(true);
    EXPECT_EQ(f.service.calls, std::vector<std::string>{"register"});
    EXPECT_TRUE(f.item.isEnabled());
    EXPECT_TRUE(f.item.needsApproval());

    // Approved outside the app.
    f.service.current = LoginStatus::enabled;
    // The first refresh sees the new status and reports it. The second finds nothing changed, so
    // told ends with two lines rather than three.
    f.item.refresh();
    f.item.refresh();
    EXPECT_TRUE(f.item.isEnabled());
    EXPECT_FALSE(f.item.needsApproval());
    EXPECT_EQ(f.told, (std::vector<std::string>{"on waiting", "on"}));
}

TEST(LoginItem, AFailureStaysUntilALaterAttemptSucceeds) {
    LoginItemFixture f;
    f.service.failWith = "Operation not permitted";
    f.item.setEnabled(true);
    EXPECT_FALSE(f.item.isEnabled());
    EXPECT_EQ(f.item.failure(), "Operation not permitted");
    // The same failure again, and refreshes, tell nobody.
    f.item.setEnabled(true);
    f.item.refresh();
    // Whatever the attempt did, the flags show the status read after it.
    f.service.current = LoginStatus::enabled;
    // The service is still set to fail, so this attempt to switch off fails as well, and the
    // enabled status put in by hand is what the item shows.
    f.item.setEnabled(false);
    EXPECT_TRUE(f.item.isEnabled());
    EXPECT_EQ(f.item.failure(), "Operation not permitted");

    f.service.failWith.reset();
    f.item.setEnabled(false);
    EXPECT_FALSE(f.item.isEnabled());
    EXPECT_FALSE(f.item.failure());
    // Four attempts and one refresh give three lines: the first failure, the changed status with
    // the failure kept, and the success that clears it.
    EXPECT_EQ(f.told, (std::vector<std::string>{"off Operation not permitted",
                                                "on Operation not permitted", "off"}));
}

}  // namespace
}  // namespace tarn
