#pragma once
// Other applications' accessibility trees through AT-SPI, on the
// accessibility bus that the session bus names. AT-SPI's roles, names,
// descriptions, help texts, values, "id" attributes (web DOM identifiers),
// extents, children and actions are offered under the attribute names of
// platform/accessibility.h. There is no permission to ask for: the app counts
// as trusted exactly when the accessibility bus is there. Without it every
// answer is empty. Calls block the main thread, each for at most a second.
#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace tarn {

class AtSpiAccessibility : public Accessibility {
public:
    // The accessibility bus of the session bus.
    AtSpiAccessibility();
    // For tests: the session bus to ask for the accessibility bus.
    explicit AtSpiAccessibility(const QDBusConnection& sessionBus);

    bool isAvailable() const { return bus_ != nullptr; }

    bool isTrusted(bool prompt) override;
    std::vector<AccessibleApp> runningApplications() override;
    AccessibleRef applicationElement(const AccessibleApp& app) override;

    // The role under the names of platform/accessibility.h: "push button" ->
    // "AXButton"; unknown roles as "AX" and the words joined.
    static std::string accessibleRole(const std::string& atspiRole);

private:
    struct Address {
        QString service;
        QString path;
    };
    std::shared_ptr<QDBusConnection> bus_;
    std::map<int64_t, Address> applications_;
};

}  // namespace tarn
