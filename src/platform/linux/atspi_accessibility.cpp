/*
 * Reads other programs' widgets over D-Bus and answers in AX terms. The constructor asks the
 * session bus for the accessibility bus's address and connects to it; if a step fails the bus
 * pointer stays null and the queries come back empty. Listing the applications also records their
 * bus addresses by process id, so the list has to be fetched before an application's element can
 * be made. Elements share the connection and hold only an address: attribute values are asked for
 * anew, with blocking calls, and related elements are built from the references that come back.
 */
#include "platform/linux/atspi_accessibility.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <cctype>
#include <string_view>

#include "base/log.h"
#include "platform/linux/x11_app_activation_source.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {

namespace {

const Logger accessibilityLog("accessibility");
constexpr int kTimeoutMs = 1000;
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// AT-SPI's state bit of a checked check box or toggle.
constexpr int kStateChecked = 4;

using Bus = std::shared_ptr<QDBusConnection>;

// Sends one method call and waits for its reply. An error reply, a timeout and a lost connection
// all give none, while a method that returns nothing gives an empty list; callers therefore test
// for both before taking the first value.
std::optional<QList<QVariant>> call(const Bus& bus, const QString& service, const QString& path,
                                    const QString& interface, const QString& method,
                                    const QList<QVariant>& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = bus->call(message, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments();
}

// Reads a property through the standard Properties interface, whose Get wraps the value in a
// variant; the wrapper is taken off here. An error reply, as for an interface the element lacks,
// gives none, which value() relies on.
std::optional<QVariant> property(const Bus& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& name) {
    auto reply = call(bus, service, path, kProperties, QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty()) return std::nullopt;
    return reply->front().value<QDBusVariant>().variant();
}

// A reference (bus name, object path), as AT-SPI hands elements around.
std::optional<std::pair<QString, QString>> reference(const QDBusArgument& argument) {
    QString service;
    QDBusObjectPath path;
    // On a const argument these calls read; on a non-const one the overloads of the same name
    // would write.
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    // The fields are read before this test, so a null reference in a list still moves the cursor
    // to the next entry.
    if (service.isEmpty() || path.path() == QStringLiteral("/org/a11y/atspi/null"))
        return std::nullopt;
    return std::pair{service, path.path()};
}

std::vector<std::pair<QString, QString>> references(const QVariant& value) {
    std::vector<std::pair<QString, QString>> out;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        if (auto r = reference(argument)) out.push_back(*r);
    }
    argument.endArray();
    return out;
}

// One element of another program, known by its bus name and object path. It holds no copy of the
// remote state, so two reads may differ, and an element that has gone away answers with empty
// values. The shared connection lets it outlive the AtSpiAccessibility that made it.
class AtSpiElement : public AccessibilityElement {
public:
    AtSpiElement(Bus bus, QString service, QString path)
        : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)) {}

    // The same list for any element, made without asking it, so a listed name may still have an
    // empty value. Names here must match the comparisons in attribute().
    std::vector<std::string> attributeNames() override {
        return {"AXRole", "AXTitle",         "AXDescription", "AXHelp",   "AXValue",   "AXPosition",
                "AXSize", "AXDOMIdentifier", "AXWindow",      "AXParent", "AXChildren"};
    }

    AccessibleValue attribute(std::string_view name) override {
        if (name == "AXRole") return role();
        if (name == "AXTitle") return text(QStringLiteral("Name"));
        if (name == "AXDescription") return text(QStringLiteral("Description"));
        if (name == "AXHelp") return text(QStringLiteral("HelpText"));
        if (name == "AXValue") return value();
        if (name == "AXDOMIdentifier") return domIdentifier();
        if (name == "AXPosition" || name == "AXSize") return extents(name == "AXPosition");
        if (name == "AXChildren") return children();
        if (name == "AXParent")
            return parent() ? AccessibleValue(AccessibleRef(parent())) : AccessibleValue();
        if (name == "AXWindow") return window();
        return {};
    }

    void setAttribute(std::string_view, bool) override {}

    // Runs the element's first action, index 0. The result is 0 when it was carried out, 1 when
    // the element answered but refused, and -1 when no proper reply came.
    int press() override {
        auto reply = call(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Action"),
                          QStringLiteral("DoAction"), {0});
        if (!reply) return -1;
        return !reply->isEmpty() && reply->front().toBool() ? 0 : 1;
    }

private:
    std::optional<std::string> roleName() {
        auto reply = call(bus_, service_, path_, kAccessible, QStringLiteral("GetRoleName"));
        if (!reply || reply->isEmpty()) return std::nullopt;
        return reply->front().toString().toStdString();
    }
    AccessibleValue role() {
        auto name = roleName();
        return name ? AccessibleValue(AtSpiAccessibility::accessibleRole(*name))
                    : AccessibleValue();
    }
    AccessibleValue text(const QString& propertyName) {
        auto value = property(bus_, service_, path_, kAccessible, propertyName);
        if (!value || value->typeId() != QMetaType::QString) return {};
        return value->toString().toStdString();
    }
    // A numeric value comes first, for sliders and the like. Elements without one answer only if
    // their role can be checked, giving 1.0 or 0.0; other roles give an empty value.
    AccessibleValue value() {
        if (auto current = property(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Value"),
                                    QStringLiteral("CurrentValue")))
            return current->toDouble();
        auto name = roleName();
        if (!name || (*name != "check box" && *name != "toggle button" && *name != "switch" &&
                      *name != "radio button"))
            return {};
        auto reply = call(bus_, service_, path_, kAccessible, QStringLiteral("GetState"));
        if (!reply || reply->isEmpty()) return {};
        const QDBusArgument argument = reply->front().value<QDBusArgument>();
        QList<uint> states;
        argument >> states;
        if (states.isEmpty()) return {};
        // The state set arrives as 32-bit words, lowest bits first, and bit 4 has the mask 16: a
        // first word of 18 (16 + 2) gives 1.0, a first word of 2 gives 0.0.
        return (states[0] & (1u << kStateChecked)) ? 1.0 : 0.0;
    }
    // Web content carries its DOM id in the attribute map; a missing and an empty id count alike.
    AccessibleValue domIdentifier() {
        auto reply = call(bus_, service_, path_, kAccessible, QStringLiteral("GetAttributes"));
        if (!reply || reply->isEmpty()) return {};
        const QDBusArgument argument = reply->front().value<QDBusArgument>();
        QMap<QString, QString> attributes;
        argument >> attributes;
        auto it = attributes.find(QStringLiteral("id"));
        if (it == attributes.end() || it->isEmpty()) return {};
        return it->toStdString();
    }
    // Fetches the whole rectangle and keeps half of it. The argument is sent as unsigned because
    // the type is part of a D-Bus call's signature.
    AccessibleValue extents(bool position) {
        // Coordinates on the screen.
        auto reply = call(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Component"),
                          QStringLiteral("GetExtents"), {uint(0)});
        if (!reply || reply->isEmpty()) return {};
        const QDBusArgument argument = reply->front().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        if (position) return AccessiblePoint{double(x), double(y)};
        return AccessibleSize{double(width), double(height)};
    }
    AccessibleValue children() {
        auto reply = call(bus_, service_, path_, kAccessible, QStringLiteral("GetChildren"));
        if (!reply || reply->isEmpty()) return {};
        std::vector<AccessibleRef> out;
        for (auto& [service, path] : references(reply->front()))
            out.push_back(std::make_shared<AtSpiElement>(bus_, service, path));
        return out;
    }
    std::shared_ptr<AtSpiElement> parent() {
        auto value = property(bus_, service_, path_, kAccessible, QStringLiteral("Parent"));
        if (!value) return nullptr;
        auto r = reference(value->value<QDBusArgument>());
        return r ? std::make_shared<AtSpiElement>(bus_, r->first, r->second) : nullptr;
    }
    // Climbs from the parent, so the element itself is not considered, and stops at the nearest
    // frame, window or dialog. Each step costs blocking calls for the role and the next parent;
    // the limit of 100 steps also ends the climb if the parents form a loop.
    AccessibleValue window() {
        std::shared_ptr<AtSpiElement> element = parent();
        for (int depth = 0; element && depth < 100; ++depth, element = element->parent()) {
            auto name = element->roleName();
            if (name && (*name == "frame" || *name == "window" || *name == "dialog"))
                return AccessibleRef(element);
        }
        return {};
    }

    Bus bus_;
    QString service_;
    QString path_;
};

}  // namespace

AtSpiAccessibility::AtSpiAccessibility() : AtSpiAccessibility(QDBusConnection::sessionBus()) {}

// Each early return leaves bus_ null, which is what isAvailable reports. The address is asked for
// only once, so an accessibility bus that starts later is not noticed by this object.
AtSpiAccessibility::AtSpiAccessibility(const QDBusConnection& sessionBus) {
    if (!sessionBus.isConnected()) {
        accessibilityLog.info("no session bus: other applications cannot be read");
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    QDBusReply<QString> address =
        QDBusConnection(sessionBus).call(message, QDBus::Block, kTimeoutMs);
    if (!address.isValid() || address.value().isEmpty()) {
        accessibilityLog.info("no accessibility bus: other applications cannot be read");
        return;
    }
    auto bus = std::make_shared<QDBusConnection>(
        QDBusConnection::connectToBus(address.value(), QStringLiteral("tarn-accessibility")));
    if (!bus->isConnected()) {
        accessibilityLog.info(
            "the accessibility bus does not answer: other applications cannot be read");
        return;
    }
    bus_ = std::move(bus);
}

bool AtSpiAccessibility::isTrusted(bool) {
    return isAvailable();
}

// Rebuilds applications_ from the registry's children; addresses from an earlier call are dropped
// even when this one fails.
std::vector<AccessibleApp> AtSpiAccessibility::runningApplications() {
    std::vector<AccessibleApp> out;
    applications_.clear();
    if (!bus_) return out;
    auto reply = call(bus_, QStringLiteral("org.a11y.atspi.Registry"),
                      QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
                      QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty()) return out;
    const auto folders = XdgWorkspace::applicationFolders();
    for (auto& [service, path] : references(reply->front())) {
        auto name = property(bus_, service, path, kAccessible, QStringLiteral("Name"));
        auto pid =
            call(bus_, QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {service});
        AccessibleApp app;
        app.pid = pid && !pid->isEmpty() ? pid->front().toLongLong() : 0;
        if (name && !name->toString().isEmpty()) {
            app.name = name->toString().toStdString();
            // The desktop entry of that name stands in for a bundle identifier.
            // Without one the lookup gives the name back as both; an entry whose
            // id is the name (teams-for-linux) still differs in its display name.
            RunningApp known =
                X11AppActivationSource::applicationForClass(*app.name, *app.name, folders);
            // If the lookup returns "Foo" as both id and name, nothing was found and appID stays
            // empty.
            if (known.appID != app.name || known.name != app.name) app.appID = known.appID;
        }
        applications_[app.pid] = {service, path};
        out.push_back(std::move(app));
    }
    return out;
}

// Looks up by process id alone, in the latest list. An application not in it gives null.
AccessibleRef AtSpiAccessibility::applicationElement(const AccessibleApp& app) {
    auto it = applications_.find(app.pid);
    if (!bus_ || it == applications_.end()) return nullptr;
    return std::make_shared<AtSpiElement>(bus_, it->second.service, it->second.path);
}

// Known roles come from the table; others are built word by word, with space, hyphen and
// underscore as breaks: "page tab list" becomes "AXPageTabList". Only first letters change, and an
// empty role gives "AX".
std::string AtSpiAccessibility::accessibleRole(const std::string& atspiRole) {
    static const std::map<std::string, std::string, std::less<>> known{
        {"push button", "AXButton"},      {"toggle button", "AXToggleButton"},
        {"check box", "AXCheckBox"},      {"radio button", "AXRadioButton"},
        {"combo box", "AXPopUpButton"},   {"push button menu", "AXMenuButton"},
        {"switch", "AXSwitch"},           {"frame", "AXWindow"},
        {"window", "AXWindow"},           {"dialog", "AXWindow"},
        {"application", "AXApplication"}, {"label", "AXStaticText"},
        {"text", "AXTextField"},
    };
    if (auto it = known.find(atspiRole); it != known.end()) return it->second;
    std::string out = "AX";
    bool upper = true;
    for (char c : atspiRole) {
        if (c == ' ' || c == '-' || c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

}  // namespace tarn
